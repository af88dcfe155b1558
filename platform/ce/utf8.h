// Text between Win32's UTF-16 and the UTF-8 of Unix paths, pipes and files.
#pragma once

#include <string>
#include <string_view>

namespace kivlode::ce {

std::string Utf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view bytes);

}  // namespace kivlode::ce
