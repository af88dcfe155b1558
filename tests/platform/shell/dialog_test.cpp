// Dialogs set up by SHInitDialog: their size, caption bar, OK key and bar.
#include "platform/shell/shell.h"
#include "shell_test_ids.h"
#include "test_support.h"
#include "tests/support/rect.h"

#include <commctrl.h>
#include <gtest/gtest.h>

using namespace kivlode_test;

namespace {

// Posted by the dialog to itself, so it is handled in the modal loop after WM_INITDIALOG has
// returned.
constexpr UINT kInspect = WM_APP + 1;
constexpr UINT_PTR kGiveUpTimer = 7;
// How the dialog ends when no ok key is to be clicked. It differs from IDOK (1) and from the
// timer's -5, so the result tells which way the dialog ended.
constexpr INT_PTR kNoOkKey = 2;

// One set of SHInitDialog flags with what they should produce. DialogProc reads the flags and
// okKey while the dialog runs; the test reads the rest afterwards.
struct Case {
    const char* name;
    UINT dialog;
    DWORD flags;
    RECT expected;  // empty: left where the dialog manager put it
    bool okKey;
    bool emptyBar;
};

// What was measured while the dialog was up. The dialog and its bars are gone once DialogBoxParamW
// returns, so the checks work from this copy. The key counts start at -1 to keep "no bar found"
// apart from "a bar with no keys".
struct Seen {
    RECT dialog{};
    RECT initial{};
    LONG style = 0;
    HWND caption = nullptr;
    RECT captionRect{};
    std::wstring captionTitle;
    LRESULT captionKeys = -1;
    std::wstring okLabel;
    HWND bar = nullptr;
    RECT barRect{};
    LRESULT barKeys = -1;
    bool barInSight = false;
    bool cancelIgnored = false;
};

// Must be set before the dialog is started, because DialogProc dereferences it in WM_INITDIALOG.
const Case* current = nullptr;
Seen seen;

// The caption bar and the bottom bar have the same class and the same owner, so the caller's test
// on position is what tells them apart. Gives null when none matches.
HWND OwnedBar(HWND dialog, const std::function<bool(HWND)>& keep)
{
    auto bars = TopLevelWindows(L"kivLODE.SoftKeyBar",
                                [&](HWND bar) { return GetWindow(bar, GW_OWNER) == dialog && keep(bar); });
    return bars.empty() ? nullptr : bars.front();
}

void Inspect(HWND dialog)
{
    seen.dialog = RectOnScreen(dialog);
    seen.style = GetWindowLongW(dialog, GWL_STYLE);
    const DEVICESCREEN& screen = DeviceScreen();
    // The caption bar is the one whose top lies on the top edge of the device screen; the bottom
    // bar below is found by the bottom edge.
    seen.caption = OwnedBar(dialog, [&](HWND bar) { return WindowRect(bar).top == screen.screen.top; });
    if (seen.caption != nullptr) {
        seen.captionRect = RectOnScreen(seen.caption);
        seen.captionTitle = WindowText(seen.caption);
        seen.captionKeys = SendMessageW(seen.caption, TB_BUTTONCOUNT, 0, 0);
        wchar_t label[16] = L"";
        // This message takes the key's command id, not its index, and answers below zero when
        // there is no such key; okLabel then stays empty.
        if (SendMessageW(seen.caption, TB_GETBUTTONTEXTW, IDOK, reinterpret_cast<LPARAM>(label)) >= 0)
            seen.okLabel = label;
    }
    seen.bar = OwnedBar(dialog, [&](HWND bar) { return WindowRect(bar).bottom == screen.screen.bottom; });
    if (seen.bar != nullptr) {
        seen.barRect = RectOnScreen(seen.bar);
        seen.barKeys = SendMessageW(seen.bar, TB_BUTTONCOUNT, 0, 0);
        // What a click would reach at both ends and the middle of the bar,
        // in the desktop's coordinates.
        seen.barInSight = true;
        RECT desktopRect{};
        GetWindowRect(seen.bar, &desktopRect);
        const LONG middle = (desktopRect.top + desktopRect.bottom) / 2;
        // The right edge of a RECT is exclusive, so right - 2 is still inside. One covered point
        // is enough to make barInSight false.
        for (LONG x : {desktopRect.left + 1, (desktopRect.left + desktopRect.right) / 2, desktopRect.right - 2}) {
            HWND there = WindowFromPoint(POINT{x, middle});
            seen.barInSight = seen.barInSight && (there == seen.bar || IsChild(seen.bar, there));
        }
    }
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        // Measured before SHInitDialog can move the dialog; cases without an expected rectangle
        // are compared with this.
        seen.initial = RectOnScreen(dialog);
        SHINITDLGINFO info{SHIDIM_FLAGS, dialog, current->flags};
        EXPECT_TRUE(SHInitDialog(&info)) << "flags 0x" << std::hex << current->flags << std::dec << ", last error "
                                         << GetLastError();
        PostMessageW(dialog, kInspect, 0, 0);
        // Ends the modal loop after 10 s if the click on the ok key has no effect, so the test
        // fails instead of hanging.
        SetTimer(dialog, kGiveUpTimer, 10000, nullptr);
        return TRUE;
    }
    case kInspect:
        Inspect(dialog);
        // Cancel is not the shell's to act on: the dialog stays.
        SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        seen.cancelIgnored = IsWindow(dialog);
        if (current->okKey && seen.caption != nullptr) {
            RECT key{};
            SendMessageW(seen.caption, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&key));
            // The key's rectangle is in the bar's client coordinates and the click needs the
            // desktop's. The RECT is passed as its two corner points, hence the 2.
            MapWindowPoints(seen.caption, nullptr, reinterpret_cast<POINT*>(&key), 2);
            // Nothing ends the dialog here: the click has to come back as WM_COMMAND with IDOK,
            // which proves the path from key to dialog.
            ClickAt(CenterOf(key));
        } else {
            EndDialog(dialog, kNoOkKey);
        }
        return TRUE;
    case WM_TIMER:
        EndDialog(dialog, -5);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

bool Empty(const RECT& rect)
{
    return IsRectEmpty(&rect) != 0;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case;
// failures then show the name instead of raw bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class DialogTest : public testing::TestWithParam<Case> {};

// Runs one modal dialog per case and checks the measurements that DialogProc and Inspect left in
// seen.
TEST_P(DialogTest, IsSizedAndGivenItsCaptionBarAndOkKey)
{
    ASSERT_TRUE(SHInitExtraControls()) << "last error " << GetLastError();
    current = &GetParam();
    seen = Seen{};
    INT_PTR result =
        DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(current->dialog), nullptr, DialogProc, 0);
    const DEVICESCREEN& screen = DeviceScreen();

    RECT expected = Empty(current->expected) ? seen.initial : current->expected;
    EXPECT_EQ(seen.dialog, expected);
    bool sized = !Empty(current->expected);
    // WS_CAPTION is two style bits, and comparing with 0 asks for both to be gone.
    EXPECT_EQ((seen.style & WS_CAPTION) == 0, sized) << "a sized dialog loses its frame";
    EXPECT_TRUE(seen.cancelIgnored) << "IDCANCEL ended the dialog, which ended with " << result;

    // A sized dialog gets a caption bar even without an ok key; that bar then has 0 keys. An
    // unsized one gets a bar just for the key.
    bool wantCaption = sized || current->okKey;
    ASSERT_EQ(seen.caption != nullptr, wantCaption);
    if (wantCaption) {
        RECT strip{0, 0, screen.width, screen.taskbarHeight};
        EXPECT_EQ(seen.captionRect, strip);
        EXPECT_EQ(seen.captionTitle, current->dialog == IDD_TEST_ABOUT ? L"About test" : L"Plain test");
        EXPECT_EQ(seen.captionKeys, current->okKey ? 1 : 0);
    }
    if (current->okKey) {
        EXPECT_EQ(seen.okLabel, L"ok");
        EXPECT_EQ(result, IDOK) << "the ok key ends the dialog through IDOK";
    } else {
        EXPECT_EQ(result, kNoOkKey);
    }

    ASSERT_EQ(seen.bar != nullptr, current->emptyBar);
    if (current->emptyBar) {
        RECT bottom{0, screen.height - screen.menuBarHeight, screen.width, screen.height};
        EXPECT_EQ(seen.barRect, bottom);
        EXPECT_EQ(seen.barKeys, 0);
        EXPECT_TRUE(seen.barInSight) << "the dialog covers its bar";
        // Touching is allowed since bottom is exclusive: a dialog ending at 294 and a bar starting
        // at 294 share no row.
        EXPECT_LE(seen.dialog.bottom, seen.barRect.top) << "the dialog reaches under its bar";
    }
    // Limited to this thread, so bars that belong to other threads or programs do not count.
    EXPECT_TRUE(TopLevelWindows(L"kivLODE.SoftKeyBar",
                                [](HWND bar) { return GetWindowThreadProcessId(bar, nullptr) == GetCurrentThreadId(); })
                    .empty())
        << "the bars go with the dialog";
}

// The two full-screen and sized cases without a bar still end at 294, leaving the bar's 26 rows
// free; SHIDIF_FULLSCREENNOMENUBAR is what extends the dialog to 320.
INSTANTIATE_TEST_SUITE_P(
    Flags, DialogTest,
    testing::Values(
        // As the About dialog asks: done button, full screen, input panel down,
        // empty menu. Full screen ends above the bar, which stays in sight.
        Case{"as_about", IDD_TEST_ABOUT,
             SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN | SHIDIF_EMPTYMENU, RECT{0, 26, 240, 294},
             true, true},
        Case{"full_screen_alone", IDD_TEST_PLAIN, SHIDIF_SIZEDLGFULLSCREEN, RECT{0, 26, 240, 294}, false, false},
        Case{"sized_above_bar", IDD_TEST_PLAIN, SHIDIF_SIZEDLG, RECT{0, 26, 240, 294}, false, false},
        Case{"full_no_bar_done", IDD_TEST_PLAIN, SHIDIF_FULLSCREENNOMENUBAR | SHIDIF_DONEBUTTON, RECT{0, 26, 240, 320},
             true, false},
        // The template's WS_EX_CAPTIONOKBTN alone gives the ok key.
        Case{"template_ok_only", IDD_TEST_ABOUT, 0, RECT{}, true, false},
        Case{"untouched", IDD_TEST_PLAIN, 0, RECT{}, false, false}));

TEST(DialogSetUpTest, RefusesANullRecordOrAMissingDialog)
{
    SetLastError(0);
    EXPECT_FALSE(SHInitDialog(nullptr)) << "a null record taken";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // Mask and flags are as in a good call, so the null dialog is what gets refused.
    SHINITDLGINFO info{SHIDIM_FLAGS, nullptr, SHIDIF_SIZEDLGFULLSCREEN};
    SetLastError(0);
    EXPECT_FALSE(SHInitDialog(&info)) << "a record without a dialog taken";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
