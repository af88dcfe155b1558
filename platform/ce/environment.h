// The process's environment variables, as the platform layer reads its
// settings from them.
#pragma once

#include <optional>
#include <string>

namespace kivlode::ce {

// The value of the variable; none when it is unset or empty.
std::optional<std::wstring> EnvironmentValue(const wchar_t* name);

}  // namespace kivlode::ce
