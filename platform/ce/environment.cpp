/*
 * Reads an environment variable in two calls, the first for its size, the second for its text.
 */
#include "platform/ce/environment.h"

#include <windows.h>

namespace kivlode::ce {

std::optional<std::wstring> EnvironmentValue(const wchar_t* name)
{
    const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
    // The size counts the terminator, so 1 means an empty value.
    if (needed <= 1)
        return std::nullopt;
    std::wstring value(needed, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), needed);
    if (length == 0 || length >= needed)
        return std::nullopt;
    value.resize(length);
    return value;
}

}  // namespace kivlode::ce
