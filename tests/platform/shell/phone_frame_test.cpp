// The phone's screen as a window of a desktop larger than it (the tests'
// display: Wine without a virtual desktop): the frame that holds the
// program's windows, moves them, closes them and remembers its place.
#include "platform/shell/phone_frame.h"
#include "platform/shell/shell.h"
#include "test_support.h"
#include "tests/support/rect.h"

#include <gtest/gtest.h>

#include <string>

using namespace kivlode_test;
using kivlode::shell::kFrameClass;
using kivlode::shell::kFramePlaceKey;

namespace {

constexpr wchar_t kClass[] = L"PhoneFrameTestMain";
constexpr wchar_t kTitle[] = L"kivLODE frame test";
// Counts the WM_CLOSE messages that reach the program's window. It is global because a window
// procedure has no access to the fixture, and SetUp resets it for each test.
int closes = 0;

LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE)
        ++closes;
    // WM_CLOSE goes on to the default handling, which destroys the window. The close box test
    // relies on this when it expects the window to be gone.
    return DefWindowProcW(window, message, wParam, lParam);
}

RECT ClientOnScreen(HWND window)
{
    RECT client{};
    GetClientRect(window, &client);
    // A client rectangle starts at 0,0. Passing both corners as two points moves it to screen
    // coordinates in one call.
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    return client;
}

void WritePlace(LONG left, LONG top)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kFramePlaceKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The registry holds unsigned values, so a negative coordinate is stored by its bit pattern:
    // -300 becomes 0xFFFFFED4. ReadPlace casts back through int32_t to regain the sign.
    const DWORD values[2] = {static_cast<DWORD>(left), static_cast<DWORD>(top)};
    RegSetValueExW(key, L"Left", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&values[0]), sizeof(DWORD));
    RegSetValueExW(key, L"Top", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&values[1]), sizeof(DWORD));
    RegCloseKey(key);
}

POINT ReadPlace()
{
    DWORD left = 0, top = 0, size = sizeof(DWORD);
    RegGetValueW(HKEY_CURRENT_USER, kFramePlaceKey, L"Left", RRF_RT_REG_DWORD, nullptr, &left, &size);
    // The call overwrites the size with the number of bytes read, so it is set to the full buffer
    // again. A value that is missing leaves its coordinate at 0.
    size = sizeof(DWORD);
    RegGetValueW(HKEY_CURRENT_USER, kFramePlaceKey, L"Top", RRF_RT_REG_DWORD, nullptr, &top, &size);
    return POINT{static_cast<LONG>(static_cast<int32_t>(left)), static_cast<LONG>(static_cast<int32_t>(top))};
}

class PhoneFrameTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The tests are about a frame on a larger desktop. Where the phone's screen is the desktop
        // itself they do not apply, and the failure here stops the test body.
        ASSERT_FALSE(kivlode::shell::ScreenIsTheDesktop()) << "the tests' desktop is larger than the screen";
        ASSERT_TRUE(SHInitExtraControls()) << "last error " << GetLastError();
        // The class holds this icon, so it is made before the class is registered and destroyed
        // last in TearDown.
        icon_ = CreateToolIcon();
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = MainProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hIcon = icon_;
        windowClass.lpszClassName = kClass;
        RegisterClassW(&windowClass);
        closes = 0;
    }
    void TearDown() override
    {
        // Some tests have closed the window already. If it still exists it must go first, because
        // a class cannot be unregistered while a window of it is open.
        if (IsWindow(main_))
            DestroyWindow(main_);
        UnregisterClassW(kClass, GetModuleHandleW(nullptr));
        DestroyIcon(icon_);
    }
    // Overwrites main_, so an earlier window has to be closed before a second call. No owner is
    // passed in, yet the tests find one afterwards: that is the frame, supplied by the shell.
    HWND Open()
    {
        main_ = CreateWindowExW(0, kClass, kTitle, WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        PumpFor(50);
        return main_;
    }
    HWND main_ = nullptr;
    HICON icon_ = nullptr;
};

TEST_F(PhoneFrameTest, HoldsTheScreenWithATitleBarAndTheProgramsIcon)
{
    ASSERT_NE(Open(), nullptr);
    HWND frame = GetWindow(main_, GW_OWNER);
    ASSERT_NE(frame, nullptr) << "the program's window sits on a frame";
    wchar_t className[64] = L"";
    GetClassNameW(frame, className, 64);
    EXPECT_STREQ(className, kFrameClass);
    EXPECT_EQ(WindowText(frame), kTitle);
    const LONG style = GetWindowLongW(frame, GWL_STYLE);
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so a test for non-zero would also
    // accept a window with a mere border.
    EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
    EXPECT_NE(style & WS_SYSMENU, 0) << "a close box";
    EXPECT_TRUE(IsWindowVisible(frame)) << WindowDescription(frame);
    // A visible window gets a taskbar button if it has no owner and is not a tool window, so both
    // are checked.
    EXPECT_EQ(GetWindow(frame, GW_OWNER), nullptr) << "on the taskbar";
    EXPECT_EQ(GetWindowLongW(frame, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0) << "on the taskbar";
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(frame, WM_GETICON, ICON_BIG, 0)), icon_);

    const DEVICESCREEN& screen = DeviceScreen();
    EXPECT_EQ(ClientOnScreen(frame), screen.screen) << "the client area is the phone's screen";
    EXPECT_EQ(WindowRect(main_), screen.workArea);
    // The program's own window stays the top-level one that it looks for.
    EXPECT_EQ(FindWindowW(kClass, kTitle), main_);
}

TEST_F(PhoneFrameTest, MovingItMovesTheWindowsOnItAndTheScreen)
{
    ASSERT_NE(Open(), nullptr);
    HWND frame = GetWindow(main_, GW_OWNER);
    ASSERT_NE(frame, nullptr);
    // A dialog-like pop-up of the program's window, as About is.
    HWND popup = CreateWindowExW(0, L"STATIC", L"popup", WS_POPUP | WS_VISIBLE, DeviceScreen().workArea.left + 10,
                                 DeviceScreen().workArea.top + 10, 50, 40, main_, nullptr, nullptr, nullptr);
    ASSERT_NE(popup, nullptr);
    const RECT frameBefore = WindowRect(frame);
    const RECT mainBefore = WindowRect(main_);
    const RECT popupBefore = WindowRect(popup);
    // A copy of the rectangle, since the screen's position is expected to change with the frame.
    const RECT screenBefore = DeviceScreen().screen;

    struct Move {
        int dx;
        int dy;
    };
    // The moves follow each other without pumping, and each starts from where the frame is now. An
    // error that one move leaves behind would add up and show in the final positions.
    for (const Move move : {Move{37, 21}, Move{-60, 5}, Move{0, -33}}) {
        const RECT from = WindowRect(frame);
        SetWindowPos(frame, nullptr, from.left + move.dx, from.top + move.dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    // The sum of the three moves, -23 across and -7 down. The frame, the program's window, the
    // pop-up and the screen must all have shifted by just this much.
    const int dx = 37 - 60, dy = 21 + 5 - 33;
    RECT expected = frameBefore;
    OffsetRect(&expected, dx, dy);
    EXPECT_EQ(WindowRect(frame), expected);
    expected = mainBefore;
    OffsetRect(&expected, dx, dy);
    EXPECT_EQ(WindowRect(main_), expected);
    expected = popupBefore;
    OffsetRect(&expected, dx, dy);
    EXPECT_EQ(WindowRect(popup), expected);
    expected = screenBefore;
    OffsetRect(&expected, dx, dy);
    EXPECT_EQ(DeviceScreen().screen, expected);
    DestroyWindow(popup);
}

TEST_F(PhoneFrameTest, ItsCloseBoxClosesTheWindowsOnItAndItOpensWhereItWasClosed)
{
    ASSERT_NE(Open(), nullptr);
    HWND frame = GetWindow(main_, GW_OWNER);
    ASSERT_NE(frame, nullptr);
    const RECT at = WindowRect(frame);
    // Moved away from where it opened, so that the place remembered at closing differs from the
    // one it had at the start.
    SetWindowPos(frame, nullptr, at.left + 50, at.top + 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // Taken before closing, as the frame is gone afterwards. The stored place is the corner of the
    // client area, not of the window with its title bar.
    const RECT closedAt = ClientOnScreen(frame);

    // SendMessageW returns after the message has been handled, so the results can be checked at
    // once without pumping.
    SendMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(closes, 1) << "the window on it is closed, as Exit closes it";
    EXPECT_FALSE(IsWindow(main_)) << "still there: " << WindowDescription(main_);
    EXPECT_FALSE(IsWindow(frame)) << "the frame goes with its last window";
    const POINT place = ReadPlace();
    EXPECT_EQ(place.x, closedAt.left);
    EXPECT_EQ(place.y, closedAt.top);

    // The class is still registered, so the same program window can be opened again. The frame
    // made for it has to take its place from the registry.
    ASSERT_NE(Open(), nullptr);
    HWND reopened = GetWindow(main_, GW_OWNER);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(ClientOnScreen(reopened), closedAt);
}

TEST_F(PhoneFrameTest, APlaceOffEveryMonitorOpensOnThePrimaryOne)
{
    struct Place {
        LONG left;
        LONG top;
    };
    // Past the right and bottom, above the top, left of the left.
    for (const Place place : {Place{20000, 20000}, Place{100, -300}, Place{-5000, 100}}) {
        // Written before the window opens, because that is when a new frame looks up its place.
        WritePlace(place.left, place.top);
        ASSERT_NE(Open(), nullptr);
        HWND frame = GetWindow(main_, GW_OWNER);
        ASSERT_NE(frame, nullptr);
        const RECT window = WindowRect(frame);
        RECT work{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        RECT inside{};
        // The intersection equals the window exactly when the whole window, title bar included,
        // lies inside the work area.
        IntersectRect(&inside, &window, &work);
        EXPECT_EQ(inside, window) << "from " << place.left << "," << place.top;
        // The frame goes with its last window, so the next round gets a new one that reads the
        // place written for it.
        DestroyWindow(main_);
    }
}

}  // namespace
