// A bubble's words as the desktop's notification service takes them.
#pragma once

#include <string>
#include <string_view>

namespace kivlode::shell {

// The bubble's HTML as the text it shows (HtmlToText), lines ending in
// "\n", with & < > escaped: the services read a subset of HTML in a body.
std::wstring NoticeBody(std::wstring_view html);

// A GVariant text literal of the string ('...', UTF-8), as gdbus parses its
// arguments: quotes, backslashes and control characters escaped.
std::string GVariantString(std::wstring_view text);

}  // namespace kivlode::shell
