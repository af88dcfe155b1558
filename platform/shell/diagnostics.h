// Problems a person should see: one line on stderr each.
#pragma once

#include <string>

namespace kivlode::shell {

void ReportProblem(const std::wstring& text);

}  // namespace kivlode::shell
