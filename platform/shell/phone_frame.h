// The phone's screen as a window of the desktop. Where the desktop is the
// phone's screen (the launcher's Wine virtual desktop of the screen's size)
// there is no frame. Elsewhere (Windows; Wine without a virtual desktop) the
// screen is the client area of a captioned top-level window, the frame: the
// program's top-level windows are owned by it and move with it, its close
// box closes them, and it opens where it was last closed.
#pragma once

#include "platform/shell/shell.h"

namespace kivlode::shell {

// The frame's window class; its title is the first placed window's.
inline constexpr wchar_t kFrameClass[] = L"kivLODE.Shell.Screen";

// Where the frame's place is remembered (HKEY_CURRENT_USER): the screen's
// top-left in screen coordinates, REG_DWORD values Left and Top.
inline constexpr wchar_t kFramePlaceKey[] = L"Software\\kivLODE\\Shell\\Screen";

// Set whenever the frame opens, moves, minimizes, restores or closes: the
// bubble host, another process, follows the screen with its bubbles.
inline constexpr wchar_t kScreenChangedEventName[] = L"kivLODE.Shell.Screen.Changed";

// The screen as any process finds it on the desktop.
enum class ScreenPresence {
    Shown,      // the desktop itself, or a frame that is not minimized
    Minimized,  // a frame, minimized
    Closed,     // no frame: the screen is only the place where it would open
};
ScreenPresence CurrentScreenPresence();

// The screen profile with its top-left at 0, 0 (DeviceScreen() is it
// moved to ScreenOrigin()).
const DEVICESCREEN& ScreenProfile();

// Whether the desktop's primary monitor is the phone's screen.
bool ScreenIsTheDesktop();

// The screen's top-left: the thread's frame's client area, else another
// process's frame, else where the frame would open.
POINT ScreenOrigin();

// Puts window on the thread's frame (made when the thread has none) as an
// owned window. Called while the window is created.
void PutOnFrame(HWND window);

// Takes window off the frame; the frame goes, its place remembered, with
// the last window on it.
void TakeOffFrame(HWND window);

// Called as a window of the thread is activated: the frame hands its own
// activations to the window on it that was last active.
void NoteActivation(HWND window);

// True while the frame itself is being made, so that it is not placed.
bool MakingFrame();

}  // namespace kivlode::shell
