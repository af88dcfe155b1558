// Finding the windows a test looks at and reading what they show, in this
// process or any other.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace kivlode_test {

// The top-level windows of every process with the class, those that keep()
// accepts if given.
std::vector<HWND> TopLevelWindows(LPCWSTR className, const std::function<bool(HWND)>& keep = nullptr);

// The shown top-level window of the class that the process owns, of any
// process for 0; nullptr when there is none.
HWND ShownWindowOfProcess(LPCWSTR className, DWORD processId);

std::wstring WindowText(HWND window);

// What a failed check says of a window: its class, title, rectangle on the
// desktop and whether it is shown; "no window" for nullptr, "gone" for one
// destroyed.
std::string WindowDescription(HWND window);

}  // namespace kivlode_test
