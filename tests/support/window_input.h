// What the windowed tests do as a person would: keys and clicks through the
// system's input queue, and this thread's messages handled while they wait.
#pragma once

#include <windows.h>

#include <functional>
#include <initializer_list>

#include "tests/support/window_search.h"

namespace kivlode_test {

// Handles this thread's messages until done() holds or the time is up.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000);
void PumpFor(DWORD ms);

// Waits, handling messages, until no window of the class is shown on the
// screen, by any process.
bool PumpUntilNoneShown(LPCWSTR className, DWORD timeoutMs);

// Presses the keys in order and releases them in reverse: {VK_CONTROL, 'A'}.
void PressKeys(std::initializer_list<WORD> keys);

// Makes the window the foreground one, trying for up to a second: another
// process may hold the foreground for a moment.
void BringToFront(HWND window);

// A left click at a point of the screen.
void ClickAt(POINT screenPoint);

// A left click on the centre of item index of a soft key bar of this
// process (the menu bar or a dialog's caption bar).
bool ClickSoftKey(HWND bar, int index);

}  // namespace kivlode_test
