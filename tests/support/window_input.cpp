/*
 * Injects keyboard and mouse input as a user would give it, and runs the calling thread's message
 * loop during the waits. These all rest on PumpUntil, so windows of this thread keep responding.
 * SendInput only queues input, so its effect has to be waited for.
 */
#include "tests/support/window_input.h"

#include <commctrl.h>

#include <vector>

namespace kivlode_test {

// Tests the condition after draining the queue and before looking at the clock, so it is checked
// at least once even with a timeout of 0.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs)
{
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (done())
            return true;
        if (GetTickCount64() >= end)
            return false;
        // Wakes on new input or after 10 ms, so a condition that changes without a message is
        // still noticed.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

void PumpFor(DWORD ms)
{
    PumpUntil([] { return false; }, ms);
}

bool PumpUntilNoneShown(LPCWSTR className, DWORD timeoutMs)
{
    return PumpUntil(
        [className] { return TopLevelWindows(className, [](HWND w) { return IsWindowVisible(w) != FALSE; }).empty(); },
        timeoutMs);
}

void PressKeys(std::initializer_list<WORD> keys)
{
    std::vector<INPUT> inputs;
    for (WORD key : keys) {
        INPUT down{};
        down.type = INPUT_KEYBOARD;
        down.ki.wVk = key;
        inputs.push_back(down);
    }
    // Releases in reverse order, so for Control and A, Control stays down until A is up.
    for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) {
        INPUT up{};
        up.type = INPUT_KEYBOARD;
        up.ki.wVk = *key;
        up.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(up);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

void BringToFront(HWND window)
{
    // Up to 40 tries 25 ms apart, about a second, with no result to tell whether it worked.
    for (int i = 0; i < 40 && GetForegroundWindow() != window; ++i) {
        SetForegroundWindow(window);
        Sleep(25);
    }
}

void ClickAt(POINT screenPoint)
{
    SetCursorPos(screenPoint.x, screenPoint.y);
    INPUT inputs[2]{};
    inputs[0].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[1].type = INPUT_MOUSE;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, inputs, sizeof(INPUT));
}

bool ClickSoftKey(HWND bar, int index)
{
    RECT key{};
    // The message carries a pointer that Windows does not translate between processes, so bar must
    // belong to this one.
    if (!SendMessageW(bar, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&key))) {
        return false;
    }
    POINT centre{(key.left + key.right) / 2, (key.top + key.bottom) / 2};
    ClientToScreen(bar, &centre);
    // A click sent before the bar is on top at that point lands elsewhere.
    if (!PumpUntil([&] { return WindowFromPoint(centre) == bar; }, 10000))
        return false;
    ClickAt(centre);
    return true;
}

}  // namespace kivlode_test
