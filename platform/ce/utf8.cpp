/*
 * Converts in two passes, the first measuring and the second filling a string of that size; empty
 * input or a failed measurement gives an empty string.
 */
#include "platform/ce/utf8.h"

#include <windows.h>

namespace kivlode::ce {

std::string Utf8(std::wstring_view text)
{
    const int length = static_cast<int>(text.size());
    // The explicit length means no terminator is counted: L"é" is one unit and gives size 2.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

std::wstring FromUtf8(std::string_view bytes)
{
    const int length = static_cast<int>(bytes.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), length, nullptr, 0);
    std::wstring text(static_cast<size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, bytes.data(), length, text.data(), size);
    return text;
}

}  // namespace kivlode::ce
