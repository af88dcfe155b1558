// The menu bar of a program-like window: geometry, labels, keys, popup.
#include "platform/shell/shell.h"
#include "shell_test_ids.h"
#include "test_support.h"
#include "tests/support/rect.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace kivlode_test;

namespace {

// Pixels are compared for equality, so the blended edge pixels of smoothed text do not count as
// label.
constexpr uint32_t kLabelColor = 0xFFFFFF;
constexpr uint32_t kDisabledLabelColor = 0x787C86;

// Command ids in order of arrival, filled by MainProc on the test's own thread. Tests compare the
// whole vector, so a repeated or extra command fails them too.
std::vector<UINT> commands;
// Written during CreateWindowExW, before that call returns, so it shows the size a program sees in
// WM_CREATE.
RECT clientAtCreate{};

LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        GetClientRect(window, &clientAtCreate);
        return 0;
    case WM_COMMAND:
        commands.push_back(LOWORD(wParam));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Gives each test a fresh main window in the foreground and an empty command list. Bars are owned
// by that window and are destroyed with it, so tests need not remove them.
class MenuBarTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SHInitExtraControls()) << "last error " << GetLastError();
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = MainProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        windowClass.lpszClassName = L"MenuBarTestMain";
        // From the second test on, the class already exists and this call fails; the result is
        // ignored because the earlier registration still serves.
        RegisterClassW(&windowClass);
        commands.clear();
        // As the program creates its window.
        main_ = CreateWindowExW(0, windowClass.lpszClassName, L"kivLODE test", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, windowClass.hInstance, nullptr);
        ASSERT_NE(main_, nullptr);
        SetForegroundWindow(main_);
        PumpFor(50);
    }
    void TearDown() override
    {
        // A test may have destroyed the window itself, and the handle is null when creation
        // failed.
        if (IsWindow(main_))
            DestroyWindow(main_);
    }
    // A bar from the record for the main window; hwndMB holds a value the
    // call must overwrite.
    SHMENUBARINFO BarRequest(UINT record)
    {
        SHMENUBARINFO info{};
        info.cbSize = SHMENUBARINFO_DEVICE_SIZE;
        info.hwndParent = main_;
        info.nToolBarId = record;
        info.hInstRes = GetModuleHandleW(nullptr);
        info.hwndMB = reinterpret_cast<HWND>(1);
        return info;
    }
    // Checks on the way that the return value and the handle agree: success with a bar, failure
    // with null. Callers still have to assert the handle.
    HWND CreateBar(UINT record)
    {
        SHMENUBARINFO info = BarRequest(record);
        BOOL created = SHCreateMenuBar(&info);
        EXPECT_EQ(created != FALSE, info.hwndMB != nullptr);
        return info.hwndMB;
    }
    // Gives the key's rectangle in desktop coordinates, which is what WindowFromPoint needs. The
    // index counts keys from the left, 0 or 1 in these tests.
    RECT KeyOnScreen(HWND bar, int index)
    {
        RECT key{};
        EXPECT_TRUE(SendMessageW(bar, TB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&key)))
            << "no key " << index << " on " << WindowDescription(bar);
        MapWindowPoints(bar, nullptr, reinterpret_cast<POINT*>(&key), 2);
        return key;
    }
    // What covers a key, for a click that found something else there.
    std::string WindowAtKey(HWND bar, int index)
    {
        const RECT key = KeyOnScreen(bar, index);
        HWND window = WindowFromPoint(POINT{(key.left + key.right) / 2, (key.top + key.bottom) / 2});
        char name[64] = "";
        GetClassNameA(window, name, sizeof name);
        char title[64] = "";
        GetWindowTextA(window, title, sizeof title);
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        return std::string("class ") + name + ", title \"" + title + "\", process " + std::to_string(process) +
               (process == GetCurrentProcessId() ? " (this one)" : "");
    }
    HWND main_ = nullptr;
};

// The device screen is 240 by 320 with 26 rows taken at the top, so the window starts with 294
// rows. The bar covers rows 294 to 320 of it until the window is made shorter.
TEST_F(MenuBarTest, ProgramWindowFillsTheWorkAreaAndTheBarTheBottomStrip)
{
    const DEVICESCREEN& screen = DeviceScreen();
    EXPECT_EQ(RectOnScreen(main_), (RECT{0, 26, 240, 320}));
    EXPECT_EQ(clientAtCreate, (RECT{0, 0, 240, 294})) << "WM_CREATE already sees the work area";
    EXPECT_EQ(GetWindowLongW(main_, GWL_STYLE) & WS_CAPTION, 0) << "borderless";

    HWND bar = CreateBar(IDR_TEST_MENU);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(RectOnScreen(bar), (RECT{0, 320 - screen.menuBarHeight, 240, 320}));
    EXPECT_EQ(GetWindow(bar, GW_OWNER), main_);
    EXPECT_TRUE(IsWindowVisible(bar)) << WindowDescription(bar);

    // The program then fits its window above the bar.
    RECT window = WindowRect(main_);
    RECT barRect = WindowRect(bar);
    // Takes off the bar's height, 26: the window then runs from 26 to 294 and meets the bar's top
    // edge exactly.
    window.bottom -= barRect.bottom - barRect.top;
    MoveWindow(main_, window.left, window.top, window.right - window.left, window.bottom - window.top, FALSE);
    EXPECT_EQ(RectOnScreen(main_), (RECT{0, 26, 240, 294}));
    EXPECT_EQ(barRect.top, WindowRect(main_).bottom) << "no gap and no overlap";
}

TEST_F(MenuBarTest, KeysCarryTheirLabelsFromTheStringTableDrawnInTheirHalves)
{
    HWND bar = CreateBar(IDR_TEST_MENU);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 2);
    wchar_t label[32] = L"";
    EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONTEXTW, IDM_TEST_EXIT, reinterpret_cast<LPARAM>(label)), 4);
    EXPECT_STREQ(label, L"Exit");
    EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONTEXTW, IDM_TEST_HELP, reinterpret_cast<LPARAM>(label)), 4);
    EXPECT_STREQ(label, L"Help");
    // This id belongs to an item in the popup, not to a key on the bar, so the lookup by command
    // finds nothing.
    EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONTEXTW, IDM_TEST_ABOUT, 0), -1);

    RECT keys[2] = {KeyOnScreen(bar, 0), KeyOnScreen(bar, 1)};
    // Moves the rectangles from desktop coordinates to the device screen, so the expected numbers
    // hold wherever that screen lies on the desktop.
    for (RECT& key : keys)
        OffsetRect(&key, -DeviceScreen().screen.left, -DeviceScreen().screen.top);
    EXPECT_EQ(keys[0], (RECT{0, 294, 120, 320}));
    EXPECT_EQ(keys[1], (RECT{120, 294, 240, 320}));

    // Each label is drawn, centred, inside its own key.
    Picture picture = PrintClient(bar);
    for (int key = 0; key < 2; ++key) {
        // Starting values beyond both ends, so the first label pixel found sets left and right
        // alike.
        int left = picture.width, right = -1, count = 0;
        for (int y = 0; y < picture.height; ++y) {
            for (int x = key * 120; x < (key + 1) * 120; ++x) {
                if (picture.at(x, y) == kLabelColor) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    ++count;
                }
            }
        }
        EXPECT_GT(count, 20) << "key " << key;
        // The middle of the drawn pixels should be near the middle of the key: 60 for key 0 and
        // 180 for key 1. The 4 pixels of tolerance allow for letter shapes that do not fill their
        // cells evenly.
        EXPECT_NEAR((left + right) / 2.0, key * 120 + 60, 4.0) << "key " << key;
    }
}

TEST_F(MenuBarTest, ClickingAPlainKeySendsItsCommandToTheParent)
{
    HWND bar = CreateBar(IDR_TEST_MENU);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(ClickSoftKey(bar, 0)) << "the bar never came under the pointer: " << WindowAtKey(bar, 0);
    ASSERT_TRUE(PumpUntil([] { return !commands.empty(); }, 5000))
        << "no command in 5 s; at the key: " << WindowAtKey(bar, 0)
        << "; foreground: " << WindowDescription(GetForegroundWindow());
    // Leaves time for a second, unwanted command to arrive before the list is compared.
    PumpFor(100);
    EXPECT_EQ(commands, std::vector<UINT>{IDM_TEST_EXIT});
    EXPECT_EQ(GetForegroundWindow(), main_) << "the bar never takes the activation";
}

// Two threads work here: this one clicks the key and pumps messages, the picker waits for the menu
// window and clicks in it. The picker must be started first, because this thread is held inside
// the menu's loop once the popup opens.
TEST_F(MenuBarTest, TheDropDownKeyOpensItsPopupAboveTheBarAndTheItemSendsItsCommand)
{
    HWND bar = CreateBar(IDR_TEST_MENU);
    ASSERT_NE(bar, nullptr);
    RECT barRect = WindowRect(bar);
    std::atomic<bool> popupSeen{false};
    std::atomic<bool> waitOver{false};
    // Not atomic: the picker writes it, and this thread reads it after join, which orders the two.
    RECT popupRect{};
    // The popup runs its own loop on this thread; another thread picks the
    // item, looking for it as long as this thread waits for the command.
    std::thread picker([&] {
        while (!waitOver) {
            // The window class Windows itself uses for menus.
            HWND popup = FindWindowW(L"#32768", nullptr);
            if (popup != nullptr && IsWindowVisible(popup)) {
                Sleep(100);
                GetWindowRect(popup, &popupRect);
                popupSeen = true;
                // The click lands in the centre of the menu and has to hit the item for
                // IDM_TEST_ABOUT, so adding items to the test menu can change what is picked.
                ClickAt(CenterOf(popupRect));
                return;
            }
            Sleep(10);
        }
    });
    const bool clicked = ClickSoftKey(bar, 1);
    bool chosen = clicked && PumpUntil([] { return !commands.empty(); }, 10000);
    // Must come before join: when no popup appears, this flag is what ends the picker's loop.
    waitOver = true;
    // Joined ahead of the assertions, because a failing ASSERT returns from the test, and
    // destroying a std::thread that is still joinable terminates the program.
    picker.join();
    ASSERT_TRUE(clicked) << "the bar never came under the pointer";
    ASSERT_TRUE(popupSeen) << "no popup menu shown in 10 s; at the key: " << WindowAtKey(bar, 1);
    ASSERT_TRUE(chosen) << "no command in 10 s after a click on the popup at " << testing::PrintToString(popupRect);
    PumpFor(100);
    EXPECT_EQ(commands, std::vector<UINT>{IDM_TEST_ABOUT}) << "the drop-down key sends no command of its own";
    EXPECT_LE(popupRect.bottom, barRect.top);
    EXPECT_EQ(popupRect.right, barRect.right) << "flush with the right key's outer edge";
}

// Sends the press and the release in one SendInput call, so no other input can fall between them.
// The keys go to whichever window has the keyboard, not to a chosen one.
void PressKey(WORD key)
{
    INPUT inputs[2]{};
    inputs[0].type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = key;
    inputs[1].type = INPUT_KEYBOARD;
    inputs[1].ki.wVk = key;
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, inputs, sizeof(INPUT));
}

TEST_F(MenuBarTest, FunctionKeysOneAndTwoAreTheSoftKeys)
{
    HWND bar = CreateBar(IDR_TEST_MENU);
    ASSERT_NE(bar, nullptr);
    // The simulated keys reach the foreground window, so the main window has to be there before
    // the first one is sent.
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == main_; }, 3000))
        << "foreground: " << WindowDescription(GetForegroundWindow());
    PressKey(VK_F1);
    ASSERT_TRUE(PumpUntil([] { return !commands.empty(); }, 5000))
        << "no command for F1 in 5 s; foreground: " << WindowDescription(GetForegroundWindow());
    EXPECT_EQ(commands, std::vector<UINT>{IDM_TEST_EXIT});

    // Drops the command from F1, or the wait after F2 would be over at once.
    commands.clear();
    std::atomic<bool> popupSeen{false};
    std::thread picker([&] {
        // Ends by itself after 500 rounds of at least 10 ms, about 5 s, so this picker needs no
        // flag from the waiting thread.
        for (int i = 0; i < 500 && !popupSeen; ++i) {
            HWND popup = FindWindowW(L"#32768", nullptr);
            if (popup != nullptr && IsWindowVisible(popup)) {
                popupSeen = true;
                Sleep(100);
                // Down selects the first item of the open menu and Return chooses it.
                PressKey(VK_DOWN);
                PressKey(VK_RETURN);
            }
            Sleep(10);
        }
    });
    PressKey(VK_F2);
    bool chosen = PumpUntil([] { return !commands.empty(); }, 10000);
    picker.join();
    EXPECT_TRUE(popupSeen) << "no popup menu shown for F2; foreground: " << WindowDescription(GetForegroundWindow());
    ASSERT_TRUE(chosen) << "no command for F2 in 10 s";
    EXPECT_EQ(commands, std::vector<UINT>{IDM_TEST_ABOUT});
}

TEST_F(MenuBarTest, ADisabledKeyIsGreyAndSendsNothing)
{
    HWND bar = CreateBar(IDR_BAR_DISABLED);
    ASSERT_NE(bar, nullptr);
    Picture picture = PrintClient(bar);
    int grey = 0, white = 0;
    for (int y = 0; y < picture.height; ++y) {
        // The right half holds the disabled key. Its label must show in the grey alone, without
        // one pixel of the enabled colour.
        for (int x = 120; x < 240; ++x) {
            grey += picture.at(x, y) == kDisabledLabelColor;
            white += picture.at(x, y) == kLabelColor;
        }
    }
    EXPECT_GT(grey, 10);
    EXPECT_EQ(white, 0);
    // The disabled key is clicked first and given 300 ms to answer. The click on the enabled key
    // then shows that clicks do reach the bar, so finding just its command means the first click
    // sent nothing.
    ASSERT_TRUE(ClickSoftKey(bar, 1)) << "the bar never came under the pointer";
    PumpFor(300);
    ASSERT_TRUE(ClickSoftKey(bar, 0)) << "the bar never came under the pointer: " << WindowAtKey(bar, 0);
    ASSERT_TRUE(PumpUntil([] { return !commands.empty(); }, 5000))
        << "no command in 5 s from the enabled key; at it: " << WindowAtKey(bar, 0);
    PumpFor(100);
    EXPECT_EQ(commands, std::vector<UINT>{IDM_TEST_LEFT});
}

TEST_F(MenuBarTest, AMissingOrMalformedRecordGivesFalseAndNoBar)
{
    // A missing record, string, popup or menu reports ERROR_RESOURCE_NAME_NOT_FOUND; a record
    // whose bytes do not add up reports ERROR_INVALID_DATA.
    const struct {
        UINT record;
        DWORD error;
    } cases[] = {{IDR_BAR_ABSENT, ERROR_RESOURCE_NAME_NOT_FOUND},   {IDR_BAR_TRUNCATED, ERROR_INVALID_DATA},
                 {IDR_BAR_TOO_SHORT, ERROR_INVALID_DATA},           {IDR_BAR_NO_LABEL, ERROR_RESOURCE_NAME_NOT_FOUND},
                 {IDR_BAR_NO_POPUP, ERROR_RESOURCE_NAME_NOT_FOUND}, {IDR_BAR_NO_MENU, ERROR_RESOURCE_NAME_NOT_FOUND}};
    for (const auto& [record, error] : cases) {
        // Counted before the call and again after it, so a bar that was made and then left behind
        // on failure is noticed.
        size_t before = TopLevelWindows(L"kivLODE.SoftKeyBar").size();
        SHMENUBARINFO info = BarRequest(record);
        SetLastError(0);
        EXPECT_FALSE(SHCreateMenuBar(&info)) << record;
        EXPECT_EQ(GetLastError(), error) << record;
        // BarRequest put 1 here, so null shows that the call clears the handle on failure as well.
        EXPECT_EQ(info.hwndMB, nullptr) << record;
        EXPECT_EQ(TopLevelWindows(L"kivLODE.SoftKeyBar").size(), before) << record;
    }
    SHMENUBARINFO wrongSize{};
    // The other fields are as in a good request, which leaves the size as the reason for the
    // refusal.
    wrongSize.cbSize = 20;
    wrongSize.hwndParent = main_;
    wrongSize.nToolBarId = IDR_TEST_MENU;
    wrongSize.hInstRes = GetModuleHandleW(nullptr);
    SetLastError(0);
    EXPECT_FALSE(SHCreateMenuBar(&wrongSize)) << "taken with cbSize " << wrongSize.cbSize;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    SetLastError(0);
    EXPECT_FALSE(SHCreateMenuBar(nullptr)) << "a null record taken";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Wine activates the next window when the active one goes, a bar too.
TEST_F(MenuBarTest, TheBarDoesNotStayActive)
{
    HWND bar = CreateBar(IDR_TEST_MENU);
    ASSERT_NE(bar, nullptr);
    SetActiveWindow(bar);
    // The bar may give up the activation through messages, so they are pumped before looking.
    PumpFor(50);
    EXPECT_NE(GetActiveWindow(), bar);
    // Its window is still the one to activate.
    SetActiveWindow(main_);
    PumpFor(50);
    EXPECT_EQ(GetActiveWindow(), main_);
}

TEST_F(MenuBarTest, TheBarGoesWithItsWindow)
{
    HWND bar = CreateBar(IDR_TEST_MENU);
    ASSERT_NE(bar, nullptr);
    // Windows destroys owned windows together with their owner, before DestroyWindow returns, so
    // the bar can be checked without pumping messages.
    DestroyWindow(main_);
    EXPECT_FALSE(IsWindow(bar)) << "still there: " << WindowDescription(bar);
}

}  // namespace
