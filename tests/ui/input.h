// Real keyboard and mouse input through the system's input queue, as a
// person's keys and taps arrive.
#pragma once

#include <windows.h>

#include <initializer_list>

namespace kivlode_test {

// Presses the keys in order and releases them in reverse: {VK_CONTROL, 'A'}.
void PressKeys(std::initializer_list<WORD> keys);

// A left click at a point of the screen.
void ClickAt(POINT screenPoint);

// A left click on the centre of item index of a soft key bar (the menu bar
// or a dialog's caption bar).
bool ClickSoftKey(HWND bar, int index);

}  // namespace kivlode_test
