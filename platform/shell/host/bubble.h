// One notification's bubble: it drops from the top of the device screen and
// shows the icon, the title and the HTML as text, with the soft keys in the
// bar along the bottom.
#pragma once

#include "platform/shell/notification_store.h"

#include <windows.h>

#include <memory>

namespace kivlode::shell {

constexpr UINT kHideCommand = 0xFFFF;  // the key of a bubble without soft keys

class Bubble;

// Told when a soft key of the bubble is pressed: command is 1 or 2 for the
// record's soft keys, kHideCommand for the default one.
using SoftKeyPressed = void (*)(Bubble* bubble, UINT command);

class Bubble {
public:
    // Null when no window can be made (no display, for one).
    static std::unique_ptr<Bubble> Create(const NotificationRecord& record, SoftKeyPressed pressed);
    ~Bubble();
    Bubble(const Bubble&) = delete;
    Bubble& operator=(const Bubble&) = delete;

    // New content; the bubble comes to the front and its time starts again.
    void Show(const NotificationRecord& record);

    // Back onto the screen where it is now; hidden while it is minimized.
    void FollowScreen();

    const NotificationRecord& record() const { return record_; }
    // 0: no time limit.
    ULONGLONG expiresAt() const { return expiresAt_; }
    HWND window() const { return window_; }

private:
    Bubble() = default;
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void LayOut();
    void Paint();
    void MakeSoftKeys();
    RECT SoftKeysRect(const RECT& bubble) const;
    void PlaceSoftKeys(const RECT& bubble);
    void HideWithScreen();

    NotificationRecord record_;
    SoftKeyPressed pressed_ = nullptr;
    HWND window_ = nullptr;
    HWND body_ = nullptr;
    HWND softKeys_ = nullptr;
    HICON icon_ = nullptr;
    HFONT titleFont_ = nullptr;
    HFONT bodyFont_ = nullptr;
    HBRUSH bodyBrush_ = nullptr;
    ULONGLONG expiresAt_ = 0;
    int restingTop_ = 0;
    int titleHeight_ = 0;
    bool hiddenWithScreen_ = false;
};

}  // namespace kivlode::shell
