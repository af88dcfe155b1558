// Notifications across processes, their bubbles, soft keys and the host.
#include "platform/shell/desktop_offer.h"
#include "platform/shell/icon_pixels.h"
#include "platform/shell/notification_store.h"
#include "platform/shell/phone_frame.h"
#include "platform/shell/shell.h"
#include "test_support.h"
#include "tests/support/rect.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>

using namespace kivlode_test;

namespace {

constexpr LRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
constexpr DWORD kBubbleWaitMs = 15000;
// The closing backslash lets RegistryText append the decimal id directly, so notification 11 is
// the subkey "11".
constexpr wchar_t kTestRecordKey[] =
    L"Software\\kivLODE\\Shell\\Notifications\\{6B1F0C2A-41D3-4C0E-9A57-1E22738C0D5F}\\";

// The soft keys stay as BlankNotification leaves them. Tests that need keys fill in their own
// structure and call SHNotificationAdd themselves.
LRESULT Post(DWORD id, LPCWSTR title, LPCWSTR html, DWORD duration, HICON icon = nullptr)
{
    SHNOTIFICATIONDATA data = BlankNotification(id);
    data.npPriority = SHNP_INFORM;
    data.csDuration = duration;
    data.hicon = icon;
    data.pszTitle = title;
    data.pszHTML = html;
    return SHNotificationAdd(&data);
}

// A bubble is known by class, visibility and exact title. Titles therefore have to differ between
// tests, or a bubble left on the display by another test would be taken for this one.
HWND VisibleBubble(const std::wstring& title)
{
    auto found = TopLevelWindows(L"kivLODE.NotificationBubble",
                                 [&](HWND bubble) { return IsWindowVisible(bubble) && WindowText(bubble) == title; });
    return found.empty() ? nullptr : found.front();
}

HWND WaitForBubble(const std::wstring& title)
{
    HWND bubble = nullptr;
    // The condition assigns while it tests, so the handle returned is the one that ended the wait.
    // After a timeout it is null, from the last failed look.
    PumpUntil([&] { return (bubble = VisibleBubble(title)) != nullptr; }, kBubbleWaitMs);
    return bubble;
}

// This is true at once for a bubble that has not appeared yet, so the tests first see the bubble
// and then wait for its end.
bool WaitForNoBubble(const std::wstring& title, DWORD timeoutMs = kBubbleWaitMs)
{
    return PumpUntil([&] { return VisibleBubble(title) == nullptr; }, timeoutMs);
}

std::wstring BodyText(HWND bubble)
{
    // The text is that of the first STATIC child. The marker in place of a missing control keeps
    // that failure distinct from an empty body.
    HWND body = FindWindowExW(bubble, nullptr, L"STATIC", nullptr);
    return body != nullptr ? WindowText(body) : L"(no body)";
}

// The bubble a wait for its end still sees.
testing::Message StillShown(const std::wstring& title)
{
    HWND bubble = VisibleBubble(title);
    testing::Message seen;
    seen << WindowDescription(bubble);
    // The bubble may have gone between the timeout and this look, and then there is no body to ask
    // for.
    if (bubble != nullptr)
        seen << ", body " << BodyText(bubble);
    return seen;
}

// The bar is a top-level window owned by the bubble, not a child of it, so it is found through
// GW_OWNER and a child search would miss it.
HWND SoftKeysOf(HWND bubble)
{
    auto bars = TopLevelWindows(L"kivLODE.SoftKeyBar", [&](HWND bar) { return GetWindow(bar, GW_OWNER) == bubble; });
    return bars.empty() ? nullptr : bars.front();
}

// Another process's bar cannot hand its text back through a pointer; the
// length it reports is what can cross.
LRESULT LabelLength(HWND bar, UINT command)
{
    return SendMessageW(bar, TB_GETBUTTONTEXTW, command, 0);
}

// How many pixels of the label colour each half of a bar shows on screen.
std::pair<int, int> LabelPixelsOnScreen(HWND bar)
{
    RECT rect = WindowRect(bar);
    Picture picture = ScreenPicture(rect);
    // The index x * 2 / width is 0 in the left half and 1 in the right: at a width of 240, x = 119
    // gives 0 and x = 120 gives 1.
    int halves[2] = {0, 0};
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            halves[x * 2 / picture.width] += picture.at(x, y) == 0xFFFFFF;
    return {halves[0], halves[1]};
}

POINT KeyCenter(HWND bar, int index)
{
    RECT client;
    GetClientRect(bar, &client);
    RECT key = client;
    int count = 2;
    // Both edges come from the same formula, so the keys meet without a gap even at odd widths:
    // 241 pixels split into 0 to 120 and 120 to 241.
    key.left = client.right * index / count;
    key.right = client.right * (index + 1) / count;
    // Two points at once convert the whole rectangle from client to screen coordinates, which
    // WindowFromPoint expects.
    MapWindowPoints(bar, nullptr, reinterpret_cast<POINT*>(&key), 2);
    return CenterOf(key);
}

// Clicks a key of a bubble's bar once no other window covers it.
bool ClickKey(HWND bar, int index)
{
    // The point is worked out once, before the wait. A bar still moving with its bubble would
    // leave it behind, so callers pump for 300 ms first to let the drop finish.
    POINT point = KeyCenter(bar, index);
    if (!PumpUntil([&] { return WindowFromPoint(point) == bar; }, 30000))
        return false;
    ClickAt(point);
    return true;
}

// What a click on a key met instead of the bar.
std::string AtKey(HWND bar, int index)
{
    return WindowDescription(WindowFromPoint(KeyCenter(bar, index))) + " over the keys " + WindowDescription(bar);
}

std::wstring RegistryText(DWORD id, LPCWSTR value)
{
    std::wstring key = kTestRecordKey + std::to_wstring(id);
    wchar_t text[512] = L"";
    // RegGetValueW counts in bytes, hence sizeof and not the number of characters. A value of
    // another type, or one too long for the buffer, also ends as "(absent)".
    DWORD size = sizeof(text);
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
        return L"(absent)";
    return text;
}

class NotificationsTest : public testing::Test {
protected:
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
    // without the shell set up.
    void SetUp() override { ASSERT_TRUE(SHInitExtraControls()) << "last error " << GetLastError(); }
    void Forget(std::initializer_list<DWORD> ids)
    {
        // Results are ignored, because removing a notification that does not exist is expected to
        // fail. Records outlive the process that posted them, so tests call this at the start
        // against leftovers of an earlier run as well as at the end.
        for (DWORD id : ids)
            SHNotificationRemove(&kTestClsid, id);
    }
};

TEST_F(NotificationsTest, PostedByOneProcessUpdatedByASecondAndReadByAThird)
{
    Forget({11});
    // The 30 after the id is the duration. It is read back further down to show that an update of
    // other fields leaves it alone.
    ProcessResult posted = RunBeside(
        L"shell_test_tool.exe", L"post 11 30 \"Waiting test\" \"<html><body>Waiting for GPS Fix...</body></html>\"");
    ASSERT_EQ(posted.exitCode, 0u) << posted.out << posted.err;
    ProcessResult updated = RunBeside(L"shell_test_tool.exe",
                                      L"update 11 \"Recorded test\" \"<html><body> Fix recorded!<br/>Time: 9:5:3 "
                                      L"UTC<br/>Lat: -33.856784 </body></html>\"");
    ASSERT_EQ(updated.exitCode, 0u) << updated.out << updated.err;
    // The tool prints the result of its own fetch as eight hex digits, and zeros are S_OK.
    EXPECT_NE(updated.out.find("get 00000000"), std::string::npos) << "the second process fetched it first";

    // Both processes have ended; this one reads what they left.
    SHNOTIFICATIONDATA data = BlankNotification(0);
    ASSERT_EQ(SHNotificationGetData(&kTestClsid, 11, &data), S_OK);
    EXPECT_EQ(data.cbStruct, SHNOTIFICATIONDATA_DEVICE_SIZE);
    EXPECT_EQ(data.dwID, 11u);
    EXPECT_EQ(data.clsid, kTestClsid);
    EXPECT_STREQ(data.pszTitle, L"Recorded test");
    EXPECT_STREQ(data.pszHTML, L"<html><body> Fix recorded!<br/>Time: 9:5:3 UTC<br/>Lat: -33.856784 </body></html>");
    EXPECT_EQ(data.npPriority, SHNP_INFORM) << "not in the update mask";
    EXPECT_EQ(data.csDuration, 30u) << "not in the update mask";
    EXPECT_STREQ(data.rgskn[0].pszTitle, L"Dismiss");
    EXPECT_EQ(data.rgskn[0].skc.wpCmd, 100u);
    EXPECT_EQ(data.rgskn[0].skc.grfFlags, 0u);
    // A null title marks a key that was not given.
    EXPECT_EQ(data.rgskn[1].pszTitle, nullptr);
    kivlode::shell::IconPixels icon = kivlode::shell::CaptureIcon(data.hicon);
    EXPECT_EQ(icon.width, kToolIconSide);
    EXPECT_EQ(icon.height, kToolIconSide);
    EXPECT_EQ(icon.bgra, ToolIconPixels()) << "the icon crossed the processes pixel for pixel";

    // Where a person or a script reads it.
    EXPECT_EQ(RegistryText(11, L"Title"), L"Recorded test");
    EXPECT_EQ(RegistryText(11, L"SoftKey1"), L"Dismiss");

    HWND bubble = WaitForBubble(L"Recorded test");
    ASSERT_NE(bubble, nullptr) << "the bubble outlived both processes";
    // The body control breaks lines with \r\n, where NoticeBody gives a bare \n. The spaces after
    // the opening body tag and before the closing one are gone.
    EXPECT_EQ(BodyText(bubble), L"Fix recorded!\r\nTime: 9:5:3 UTC\r\nLat: -33.856784");
    EXPECT_EQ(VisibleBubble(L"Waiting test"), nullptr) << "one bubble per notification";

    ASSERT_EQ(SHNotificationRemove(&kTestClsid, 11), S_OK);
    EXPECT_TRUE(WaitForNoBubble(L"Recorded test")) << "still shown: " << StillShown(L"Recorded test");
    EXPECT_EQ(RegistryText(11, L"Title"), L"(absent)");
}

TEST_F(NotificationsTest, AddWithTheIdentityOfALiveNotificationReplacesIt)
{
    Forget({12});
    SHNOTIFICATIONDATA first = BlankNotification(12);
    first.npPriority = SHNP_INFORM;
    first.csDuration = 20;
    first.pszTitle = L"First of two";
    first.pszHTML = L"one";
    // The first post has a soft key and the second has none. If the second add merged fields
    // instead of replacing the record, this key would survive and the checks at the end would find
    // it.
    first.rgskn[0].pszTitle = L"Key";
    first.rgskn[0].skc.wpCmd = 7;
    ASSERT_EQ(SHNotificationAdd(&first), S_OK);
    ASSERT_NE(WaitForBubble(L"First of two"), nullptr);

    ASSERT_EQ(Post(12, L"Second of two", L"two", 20), S_OK);
    HWND bubble = WaitForBubble(L"Second of two");
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(BodyText(bubble), L"two");
    EXPECT_EQ(VisibleBubble(L"First of two"), nullptr);

    SHNOTIFICATIONDATA data = BlankNotification(0);
    ASSERT_EQ(SHNotificationGetData(&kTestClsid, 12, &data), S_OK);
    EXPECT_STREQ(data.pszTitle, L"Second of two");
    EXPECT_EQ(data.rgskn[0].pszTitle, nullptr) << "the whole record was replaced";
    EXPECT_EQ(data.rgskn[0].skc.wpCmd, 0u);
    Forget({12});
}

// Reads the record straight from the store, as the offer is not looked up through
// SHNotificationGetData here. The lock lasts until the return. Expectations are used instead of
// assertions because an ASSERT cannot leave a function that returns a value. A missing record
// yields the default offer, but the test has failed by then.
kivlode::shell::DesktopOffer StoredOffer(DWORD id)
{
    kivlode::shell::StoreLock lock;
    EXPECT_TRUE(lock.held());
    const std::optional<kivlode::shell::NotificationRecord> record = kivlode::shell::ReadRecord({kTestClsid, id});
    EXPECT_TRUE(record.has_value());
    return record ? record->desktop : kivlode::shell::DesktopOffer{};
}

// What the desktop's service is to make of a notification stays with its
// record through an update, and goes when a post replaces the record.
TEST_F(NotificationsTest, ADesktopOfferStaysThroughAnUpdateAndGoesWithANewPost)
{
    const struct {
        const char* what;
        kivlode::shell::DesktopOffer offer;
    } cases[] = {
        {"none", {}},
        {"an error", {.urgent = true}},
        {"a place", {.hasPlace = true, .latitude = -33.856784, .longitude = 151.215297}},
    };
    // The "none" case equals the default offer, so it passes both comparisons whether or not the
    // offer was kept. The other two cases are what tell keeping from clearing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Forget({14});
        SHNOTIFICATIONDATA data = BlankNotification(14);
        data.npPriority = SHNP_ICONIC;
        data.pszTitle = L"Offered";
        ASSERT_EQ(SHNotificationAdd(&data), S_OK);
        ASSERT_EQ(kivlode::shell::OfferOnDesktop(kTestClsid, 14, c.offer), S_OK);
        data.pszTitle = L"Offered, updated";
        // Just the title is in the mask, and the structure passed in says nothing of the offer, so
        // the offer has to come from the stored record.
        ASSERT_EQ(SHNotificationUpdate(SHNUM_TITLE, &data), S_OK);
        EXPECT_TRUE(StoredOffer(14) == c.offer);

        // The same data is added again, so the loss of the offer is due to the add itself and not
        // to a changed field.
        ASSERT_EQ(SHNotificationAdd(&data), S_OK);
        EXPECT_TRUE(StoredOffer(14) == kivlode::shell::DesktopOffer{});
    }
    Forget({14, 15});
    // An offer needs a record to be attached to. With 15 removed there is none, and none is made
    // for it.
    EXPECT_EQ(kivlode::shell::OfferOnDesktop(kTestClsid, 15, {.urgent = true}), kNotFound);
}

TEST_F(NotificationsTest, UpdateGetDataAndRemoveOfOneThatIsGoneFail)
{
    Forget({13});
    SHNOTIFICATIONDATA data = BlankNotification(13);
    data.pszTitle = L"Never shown";
    EXPECT_EQ(SHNotificationUpdate(SHNUM_TITLE, &data), kNotFound);
    EXPECT_EQ(SHNotificationGetData(&kTestClsid, 13, &data), kNotFound);
    EXPECT_EQ(SHNotificationRemove(&kTestClsid, 13), kNotFound);
    EXPECT_EQ(RegistryText(13, L"Title"), L"(absent)") << "a failed update stores nothing";

    // Removed right after posting, without a wait for the bubble, so the removal can overtake the
    // host before it has shown anything.
    ASSERT_EQ(Post(13, L"Short lived", L"x", 20), S_OK);
    ASSERT_EQ(SHNotificationRemove(&kTestClsid, 13), S_OK);
    EXPECT_EQ(SHNotificationUpdate(SHNUM_TITLE, &data), kNotFound);
    EXPECT_EQ(SHNotificationGetData(&kTestClsid, 13, &data), kNotFound);
    // Bubbles belong to another process and may come late. A second of pumping gives a wrong one
    // time to appear before its absence is checked.
    PumpFor(1000);
    EXPECT_EQ(VisibleBubble(L"Short lived"), nullptr);
    EXPECT_EQ(VisibleBubble(L"Never shown"), nullptr);
}

TEST_F(NotificationsTest, RefusesRecordsOfAnotherSize)
{
    SHNOTIFICATIONDATA data = BlankNotification(14);
    // The size has to be checked before the lookup: with no record 14 stored, the fetch below must
    // still answer E_INVALIDARG and not the "not found" result.
    data.cbStruct = 40;
    EXPECT_EQ(SHNotificationAdd(&data), E_INVALIDARG);
    EXPECT_EQ(SHNotificationUpdate(SHNUM_TITLE, &data), E_INVALIDARG);
    EXPECT_EQ(SHNotificationGetData(&kTestClsid, 14, &data), E_INVALIDARG);
    EXPECT_EQ(SHNotificationAdd(nullptr), E_INVALIDARG);
    EXPECT_EQ(SHNotificationRemove(nullptr, 14), E_INVALIDARG);
    // The size of the structure as compiled here is accepted too, beside the device size that the
    // first test finds in a fetched record.
    data.cbStruct = sizeof(SHNOTIFICATIONDATA);
    data.pszTitle = L"Native size";
    data.npPriority = SHNP_ICONIC;
    EXPECT_EQ(SHNotificationAdd(&data), S_OK);
    EXPECT_EQ(SHNotificationGetData(&kTestClsid, 14, &data), S_OK);
    EXPECT_STREQ(data.pszTitle, L"Native size");
    Forget({14});
}

TEST_F(NotificationsTest, TheBubbleDropsFromTheTopAndShowsIconTitleTextAndSoftKeys)
{
    Forget({15});
    const DEVICESCREEN& screen = DeviceScreen();
    SHNOTIFICATIONDATA data = BlankNotification(15);
    data.npPriority = SHNP_INFORM;
    data.csDuration = 20;
    data.hicon = CreateToolIcon();
    data.pszTitle = L"Parts of a bubble";
    data.pszHTML = L"<html><body>Line &amp; one<br/><b>not bold</b></body></html>";
    data.rgskn[0].pszTitle = L"Left";
    data.rgskn[1].pszTitle = L"Right";
    ASSERT_EQ(SHNotificationAdd(&data), S_OK);

    // Watch it come down.
    LONG highest = LONG_MAX;
    HWND bubble = nullptr;
    // Each look keeps the smallest top seen, which is the highest position, and the wait ends when
    // the bubble reaches the work area's top. A bubble that was first seen already at rest would
    // leave the two equal and fail the drop check below.
    PumpUntil(
        [&] {
            auto shown = TopLevelWindows(L"kivLODE.NotificationBubble", [](HWND w) {
                return IsWindowVisible(w) && WindowText(w) == L"Parts of a bubble";
            });
            if (!shown.empty()) {
                bubble = shown.front();
                highest = std::min(highest, WindowRect(bubble).top);
            }
            return bubble != nullptr && WindowRect(bubble).top == screen.workArea.top;
        },
        kBubbleWaitMs);
    ASSERT_NE(bubble, nullptr);
    RECT rect = WindowRect(bubble);
    EXPECT_EQ(rect.top, screen.workArea.top) << "at rest below the taskbar strip";
    EXPECT_LT(highest, screen.workArea.top) << "it dropped in from above";
    EXPECT_EQ(rect.left, screen.screen.left);
    EXPECT_EQ(rect.right, screen.screen.right);
    // The bubble has to leave room for a strip as high as the menu bar at the bottom of the
    // screen.
    EXPECT_LE(rect.bottom, screen.screen.bottom - screen.menuBarHeight);
    EXPECT_TRUE(GetWindowLongW(bubble, GWL_EXSTYLE) & WS_EX_TOPMOST)
        << "not topmost: extended style 0x" << std::hex << GetWindowLongW(bubble, GWL_EXSTYLE);
    EXPECT_EQ(BodyText(bubble), L"Line & one\r\n<b>not bold</b>") << "markup beyond the subset is shown as text";

    // The icon's own colours in the title band.
    int red = 0, blue = 0;
    // The result of the wait is dropped on purpose: the expectations after it repeat the condition
    // and report the counts.
    PumpUntil(
        [&] {
            Picture picture = ScreenPicture(rect);
            // The counts start afresh with each picture. Otherwise a few pixels would add up over
            // many polls and pass the threshold.
            red = blue = 0;
            for (int y = 0; y < 24; ++y) {
                for (int x = 0; x < 24; ++x) {
                    red += picture.at(x, y) == 0xFF0000;
                    blue += picture.at(x, y) == 0x0000FF;
                }
            }
            return red > 40 && blue > 40;
        },
        3000);
    EXPECT_GT(red, 40);
    EXPECT_GT(blue, 40);

    // No window of the program is open, so no frame shows the screen's
    // bottom: the keys lie right under the bubble, not apart from it.
    HWND keys = SoftKeysOf(bubble);
    ASSERT_NE(keys, nullptr);
    ASSERT_EQ(kivlode::shell::CurrentScreenPresence(), kivlode::shell::ScreenPresence::Closed)
        << "the tests' desktop is larger than the screen";
    // The expected keys are given relative to the phone's screen, whose origin need not be that of
    // the desktop. With the screen's top at 100 and the bubble's bottom at 190, the keys start at
    // 90.
    const LONG under = rect.bottom - screen.screen.top;
    RECT keysRect = RectOnScreen(keys);
    EXPECT_EQ(keysRect, (RECT{0, under, screen.width, under + screen.menuBarHeight}));
    EXPECT_EQ(SendMessageW(keys, TB_BUTTONCOUNT, 0, 0), 2);
    // Commands 1 and 2 are the left and the right key. The two labels differ in length, so swapped
    // keys would show up here.
    EXPECT_EQ(LabelLength(keys, 1), 4) << "Left";
    EXPECT_EQ(LabelLength(keys, 2), 5) << "Right";
    // The display catches up with what the host drew in a moment.
    std::pair<int, int> labels;
    // The comma operator stores the fresh counts first and then tests them, so the expectations
    // below see the counts of the last look.
    PumpUntil([&] { return labels = LabelPixelsOnScreen(keys), labels.first > 20 && labels.second > 20; }, 3000);
    EXPECT_GT(labels.first, 20);
    EXPECT_GT(labels.second, 20);
    Forget({15});
    EXPECT_TRUE(WaitForNoBubble(L"Parts of a bubble")) << "still shown: " << StillShown(L"Parts of a bubble");
    // The bubble is out of sight a moment before the windows it owns go.
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(keys); }, kBubbleWaitMs))
        << "the soft keys go with their bubble; still there: " << WindowDescription(keys);
}

// Rows below the title band that show the bubble's border colour across
// most of the width: a frame line drawn inside the body.
int LinesThroughTheBody(HWND bubble)
{
    const RECT rect = WindowRect(bubble);
    const Picture picture = ScreenPicture(rect);
    // The band is 24 pixels at 96 dpi and scales with the screen: 48 at 192 dpi.
    const int titleBand = MulDiv(24, DeviceScreen().dpi, 96);
    int lines = 0;
    // The row at the band's edge, the bottom row and the outermost columns are left out, so the
    // bubble's own frame is not counted.
    for (int y = titleBand + 1; y < picture.height - 1; ++y) {
        int border = 0;
        for (int x = 1; x < picture.width - 1; ++x)
            border += picture.at(x, y) == 0x60708C;
        // More than half the row must have the border colour: at a width of 240 that takes 121
        // pixels. Stray pixels of that colour in the text do not make a line.
        lines += border > picture.width / 2;
    }
    return lines;
}

TEST_F(NotificationsTest, ABubbleThatGrowsOrShrinksAtRestIsDrawnWhole)
{
    Forget({16});
    const DEVICESCREEN& screen = DeviceScreen();
    // (text given, body shown): the bubble at rest takes each in turn.
    const std::pair<LPCWSTR, LPCWSTR> bodies[] = {
        {L"<html><body>Waiting</body></html>", L"Waiting"},
        {L"<html><body>One<br/>Two<br/>Three<br/>Four</body></html>", L"One\r\nTwo\r\nThree\r\nFour"},
        {L"<html><body>Short again</body></html>", L"Short again"},
        {L"<html><body>A<br/>B<br/>C</body></html>", L"A\r\nB\r\nC"},
    };
    ASSERT_EQ(Post(16, L"Growing bubble", bodies[0].first, 30), S_OK);
    HWND bubble = WaitForBubble(L"Growing bubble");
    ASSERT_NE(bubble, nullptr);
    // The handle from the first post is used for all the others, so the test also requires that a
    // new post reuses the window. The first round posts the same text a second time, which covers
    // a replacement that changes nothing.
    for (const auto& [html, shown] : bodies) {
        SCOPED_TRACE(testing::Message() << "showing " << testing::PrintToString(std::wstring(shown)));
        ASSERT_EQ(Post(16, L"Growing bubble", html, 30), S_OK);
        // Position and text are tested together, as either may be right while the other is still
        // changing.
        EXPECT_TRUE(PumpUntil(
            [&] { return WindowRect(bubble).top == screen.workArea.top && BodyText(bubble) == shown; }, kBubbleWaitMs))
            << "not at rest below " << screen.workArea.top << " with the text: " << WindowDescription(bubble)
            << ", body " << BodyText(bubble);
        // What is drawn at rest, once the display has caught up.
        PumpUntil([] { return false; }, 500);
        // The pump before this has a condition that is never met, so it is a plain half-second
        // pause. Without it, a picture from before the redraw could show no line and end this wait
        // too early.
        PumpUntil([&] { return LinesThroughTheBody(bubble) == 0; }, 2000);
        const RECT rect = WindowRect(bubble);
        EXPECT_EQ(LinesThroughTheBody(bubble), 0)
            << "a frame line inside the body of a bubble " << rect.bottom - rect.top << " pixels high";
    }
    Forget({16});
    EXPECT_TRUE(WaitForNoBubble(L"Growing bubble")) << "still shown: " << StillShown(L"Growing bubble");
}

TEST_F(NotificationsTest, TheBubbleStaysForItsDurationAndTheNotificationLivesOn)
{
    Forget({16});
    // The clock starts before the post, so the measured time includes the start of the host and
    // the drop. That can make it longer than the time on screen but not shorter, which suits the
    // lower bound.
    ULONGLONG posted = GetTickCount64();
    ASSERT_EQ(Post(16, L"Two seconds", L"brief", 2), S_OK);
    ASSERT_NE(WaitForBubble(L"Two seconds"), nullptr);
    ASSERT_TRUE(WaitForNoBubble(L"Two seconds", 20000)) << "still shown after 20 s: " << StillShown(L"Two seconds");
    ULONGLONG shown = GetTickCount64() - posted;
    // The tick count moves in steps of some 10 to 16 ms, so 1980 ms may be read for a full two
    // seconds.
    EXPECT_GE(shown, 2000u - 20u) << "never before its duration is up";
    EXPECT_LT(shown, 12000u);

    SHNOTIFICATIONDATA data = BlankNotification(0);
    ASSERT_EQ(SHNotificationGetData(&kTestClsid, 16, &data), S_OK) << "hidden, not dismissed";
    // An update shows it again.
    data.pszTitle = L"Two seconds again";
    // The mask holds the title alone, so the duration of 2 stays in the record. The wait below
    // counts on that for the bubble to go away again by itself.
    ASSERT_EQ(SHNotificationUpdate(SHNUM_TITLE, &data), S_OK);
    ASSERT_NE(WaitForBubble(L"Two seconds again"), nullptr);
    ASSERT_TRUE(WaitForNoBubble(L"Two seconds again", 20000))
        << "still shown after 20 s: " << StillShown(L"Two seconds again");
    Forget({16});
}

// The id sets each case apart: 17 gives the title "Keys 17" and the command 117. The two flags are
// what must remain after the key press: the bubble on screen and the record in the store.
struct KeyCase {
    const char* name;
    DWORD id;
    DWORD flags;
    bool bubbleStays;
    bool recordStays;
};

// A window procedure has no access to the test object, so the command is left here. Zero means
// that none has come, which works because the commands sent are 100 plus the id.
UINT sinkCommand = 0;

LRESULT CALLBACK SinkProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The whole wParam is kept and not just its low word, so a command with anything in the high
    // word would fail the comparison.
    if (message == WM_COMMAND)
        sinkCommand = static_cast<UINT>(wParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}

// Separate from NotificationsTest, because it takes parameters. The test therefore sets up the
// shell and clears its id itself.
class SoftKeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(SoftKeyTest, PressingAKeyTellsTheSinkAndDoesWhatItsFlagsSay)
{
    const KeyCase& c = GetParam();
    ASSERT_TRUE(SHInitExtraControls()) << "last error " << GetLastError();
    SHNotificationRemove(&kTestClsid, c.id);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = SinkProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"NotificationSink";
    // The class stays registered between cases. In a later case of the same process this call
    // finds it there, and the window is made from the existing class.
    RegisterClassW(&windowClass);
    // The sink is never made visible; it exists to receive messages. The command comes from the
    // host's process and is handled while this thread pumps in the waits below.
    HWND sink = CreateWindowExW(0, windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                windowClass.hInstance, nullptr);
    std::wstring title = L"Keys " + std::to_wstring(c.id);
    SHNOTIFICATIONDATA data = BlankNotification(c.id);
    data.npPriority = SHNP_INFORM;
    // The test counts on a duration of 0 not ending the bubble, since in the stay_open case it
    // must still be visible after the click.
    data.csDuration = 0;
    data.hwndSink = sink;
    data.pszTitle = title.c_str();
    data.pszHTML = L"press";
    data.rgskn[0].pszTitle = L"Dismiss";
    data.rgskn[0].skc.wpCmd = 100 + c.id;
    data.rgskn[0].skc.grfFlags = c.flags;
    ASSERT_EQ(SHNotificationAdd(&data), S_OK);
    HWND bubble = WaitForBubble(title);
    ASSERT_NE(bubble, nullptr);
    HWND keys = SoftKeysOf(bubble);
    ASSERT_NE(keys, nullptr);
    PumpFor(300);  // the drop is over

    sinkCommand = 0;
    ASSERT_TRUE(ClickKey(keys, 0)) << "the key stayed covered for 30 s by " << AtKey(keys, 0);
    ASSERT_TRUE(PumpUntil([] { return sinkCommand != 0; }, 10000))
        << "no command at the sink in 10 s; the bubble: " << StillShown(title);
    EXPECT_EQ(sinkCommand, 100 + c.id);
    // Hiding or removing happens in the host after the command has arrived. The pause lets it
    // finish, and in the stay_open case gives a wrong hide time to show.
    PumpFor(500);
    EXPECT_EQ(VisibleBubble(title) != nullptr, c.bubbleStays);
    SHNOTIFICATIONDATA fetched = BlankNotification(0);
    EXPECT_EQ(SHNotificationGetData(&kTestClsid, c.id, &fetched) == S_OK, c.recordStays);
    // In the dismiss case the record is already gone and this finds nothing. In the stay_open case
    // it is what takes the bubble down.
    SHNotificationRemove(&kTestClsid, c.id);
    EXPECT_TRUE(WaitForNoBubble(title)) << "still shown: " << StillShown(title);
    DestroyWindow(sink);
}

INSTANTIATE_TEST_SUITE_P(Flags, SoftKeyTest,
                         testing::Values(KeyCase{"dismiss", 17, NOTIF_SOFTKEY_FLAGS_DISMISS, false, false},
                                         KeyCase{"hide", 18, NOTIF_SOFTKEY_FLAGS_HIDE, false, true},
                                         KeyCase{"stay_open", 19, NOTIF_SOFTKEY_FLAGS_STAYOPEN, true, true}));

TEST_F(NotificationsTest, ABubbleWithoutSoftKeysOffersHide)
{
    Forget({20});
    ASSERT_EQ(Post(20, L"No keys", L"none", 0), S_OK);
    HWND bubble = WaitForBubble(L"No keys");
    ASSERT_NE(bubble, nullptr);
    HWND keys = SoftKeysOf(bubble);
    ASSERT_NE(keys, nullptr);
    // The key that the bar supplies itself is found under command 0xFFFF, apart from the 1 and 2
    // under which posted keys are found.
    EXPECT_EQ(LabelLength(keys, 0xFFFF), 4) << "Hide";
    std::pair<int, int> labels;
    // The wait looks at the left half alone. The right half has to stay at zero, so there is
    // nothing to wait for there.
    PumpUntil([&] { return labels = LabelPixelsOnScreen(keys), labels.first > 20; }, 3000);
    EXPECT_GT(labels.first, 20);
    EXPECT_EQ(labels.second, 0) << "the one key sits on the left";
    PumpFor(300);
    ASSERT_TRUE(ClickKey(keys, 0)) << "the key stayed covered for 30 s by " << AtKey(keys, 0);
    EXPECT_TRUE(WaitForNoBubble(L"No keys")) << "still shown after Hide: " << StillShown(L"No keys");
    SHNOTIFICATIONDATA data = BlankNotification(0);
    EXPECT_EQ(SHNotificationGetData(&kTestClsid, 20, &data), S_OK) << "hidden, not dismissed";
    Forget({20});
}

// A named mutex exists as long as some process holds a handle to it, so opening it shows whether
// the host is there without creating it. The handle is closed at once, or this check would itself
// keep the name alive.
bool HostRunning()
{
    HANDLE host = OpenMutexW(SYNCHRONIZE, FALSE, L"kivLODE.Shell.NotificationHost");
    if (host == nullptr)
        return false;
    CloseHandle(host);
    return true;
}

std::wstring ImageOf(HWND window)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    // The limited query right is enough for reading the image path. If the process cannot be
    // opened, the result is an empty string, in which the caller's search finds nothing.
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    wchar_t path[MAX_PATH * 2] = L"";
    DWORD size = MAX_PATH * 2;
    if (process != nullptr) {
        QueryFullProcessImageNameW(process, 0, path, &size);
        CloseHandle(process);
    }
    return path;
}

TEST_F(NotificationsTest, TheHostEndsWhenNothingIsLeftToShowAndStartsAgainOnDemand)
{
    Forget({21, 22});
    ASSERT_EQ(Post(21, L"Host lifetime", L"x", 0), S_OK);
    HWND bubble = WaitForBubble(L"Host lifetime");
    ASSERT_NE(bubble, nullptr);
    DWORD hostId = 0;
    GetWindowThreadProcessId(bubble, &hostId);
    // Opened before the notification is removed: the handle keeps the process object, so the wait
    // works even if the host has ended by then, and the id cannot pass to another process
    // meanwhile. SYNCHRONIZE is the right that waiting needs.
    HANDLE host = OpenProcess(SYNCHRONIZE, FALSE, hostId);
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(SHNotificationRemove(&kTestClsid, 21), S_OK);
    // Other bubbles on the display (of other tests) keep it a while longer.
    EXPECT_EQ(WaitForSingleObject(host, 90000), WAIT_OBJECT_0);
    CloseHandle(host);
    EXPECT_FALSE(HostRunning()) << "the host's mutex is held after its process " << hostId << " ended";

    // Started again, from where the setting points (given as a Unix path).
    std::string built = KIVLODE_SHELL_HOST_BUILT;
    // The setting goes to the tool as an environment entry. Widening the path character by
    // character is right for ASCII paths.
    ProcessResult posted = RunBeside(L"shell_test_tool.exe", L"post 22 60 \"Host again\" again",
                                     {L"KIVLODE_SHELL_HOST=" + std::wstring(built.begin(), built.end())});
    ASSERT_EQ(posted.exitCode, 0u) << posted.err;
    HWND again = WaitForBubble(L"Host again");
    ASSERT_NE(again, nullptr);
    std::wstring image = ImageOf(again);
    // Just the tail of the path is compared, as what comes before depends on where the build
    // directory lies.
    EXPECT_NE(image.find(L"\\platform\\shell\\kivlode-shell-host.exe"), std::wstring::npos)
        << std::string(image.begin(), image.end());
    Forget({22});
    EXPECT_TRUE(WaitForNoBubble(L"Host again")) << "still shown: " << StillShown(L"Host again");
}

TEST_F(NotificationsTest, WithoutAHostTheRecordIsKeptAndTheProblemIsReported)
{
    Forget({23});
    // The path names no program, so the host cannot be started from it. The record must be stored
    // all the same, and the error output has to name both the path tried and the setting it came
    // from.
    ProcessResult posted = RunBeside(L"shell_test_tool.exe", L"post 23 1 \"Hostless\" text",
                                     {L"KIVLODE_SHELL_HOST=C:\\no\\such\\host.exe"});
    EXPECT_EQ(posted.exitCode, 0u) << "posting itself succeeded";
    EXPECT_NE(posted.err.find("C:\\no\\such\\host.exe"), std::string::npos) << posted.err;
    EXPECT_NE(posted.err.find("KIVLODE_SHELL_HOST"), std::string::npos) << posted.err;
    SHNOTIFICATIONDATA data = BlankNotification(0);
    EXPECT_EQ(SHNotificationGetData(&kTestClsid, 23, &data), S_OK);
    EXPECT_STREQ(data.pszTitle, L"Hostless");
    Forget({23});
}

}  // namespace
