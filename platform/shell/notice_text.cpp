/*
 * Two independent conversions, each a single pass that copies the text and rewrites the characters
 * its reader would take as syntax.
 */
#include "platform/shell/notice_text.h"

#include "platform/ce/utf8.h"
#include "platform/shell/html_text.h"

#include <cstdio>

namespace kivlode::shell {

std::wstring NoticeBody(std::wstring_view html)
{
    const std::wstring text = HtmlToText(html);
    std::wstring body;
    for (wchar_t c : text) {
        // Each "\r\n" from HtmlToText becomes "\n" by losing its first half.
        if (c == L'\r')
            continue;
        if (c == L'&')
            body += L"&amp;";
        else if (c == L'<')
            body += L"&lt;";
        else if (c == L'>')
            body += L"&gt;";
        else
            body += c;
    }
    return body;
}

std::string GVariantString(std::wstring_view text)
{
    const std::string bytes = kivlode::ce::Utf8(text);
    std::string literal = "'";
    for (unsigned char c : bytes) {
        if (c == '\'' || c == '\\') {
            literal += '\\';
            literal += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
            literal += escaped;
        } else {
            literal += static_cast<char>(c);
        }
    }
    return literal + "'";
}

}  // namespace kivlode::shell
