// What a notification bubble shows for its HTML: the subset the shell
// renders is text, line breaks and character entities.
#pragma once

#include <string>
#include <string_view>

namespace kivlode::shell {

// html and body tags are dropped, <br> (also <br/>, </br>) becomes "\r\n",
// entities are decoded, runs of white space become one space and lines lose
// their leading and trailing spaces. Any other markup is kept as it stands,
// so it is shown, never interpreted.
std::wstring HtmlToText(std::wstring_view html);

}  // namespace kivlode::shell
