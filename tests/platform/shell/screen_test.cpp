// The device screen profile and where the program's window goes on it, as
// a separate process started with each setting sees them.
#include "test_support.h"

#include "platform/shell/screen_dpi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kivlode_test;

namespace {

int DisplayDpi()
{
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

// One setting and the texts the tool must print for it. Rectangles are left, top, right, bottom
// from the device screen's top-left, except createdClient, which is in client coordinates.
struct Case {
    const char* name;
    const wchar_t* setting;  // empty: unset
    const char* profile;
    const char* work;
    const char* window;
    const char* createdClient;
    // Compared with the display's own value to predict the warning: on a 96 dpi display the 192
    // dpi cases expect one and the 96 dpi cases do not.
    int dpi;
    bool badSetting;
};

// GoogleTest finds this overload by the argument's type and names the case in failures instead of
// dumping the struct's bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class ScreenTest : public testing::TestWithParam<Case> {};

TEST_P(ScreenTest, TheSettingChoosesTheScreenAndTheWindowFillsItsWorkArea)
{
    const Case& c = GetParam();
    ProcessResult result = RunBeside(L"shell_test_tool.exe", L"screen", {std::wstring(L"KIVLODE_SCREEN=") + c.setting});
    ASSERT_EQ(result.exitCode, 0u) << result.err;
    EXPECT_NE(result.out.find(c.profile), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(std::string("work ") + c.work), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(std::string("window ") + c.window), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(std::string("created-client ") + c.createdClient), std::string::npos) << result.out;

    size_t style = result.out.find("style ");
    ASSERT_NE(style, std::string::npos);
    // Skips the six characters of "style " and parses the eight hex digits that the tool prints
    // with %08lx.
    unsigned long bits = std::stoul(result.out.substr(style + 6, 8), nullptr, 16);
    // WS_CAPTION combines WS_BORDER and WS_DLGFRAME, so zero rules out a thin border as well as a
    // title bar.
    EXPECT_EQ(bits & WS_CAPTION, 0u) << "borderless";

    // With a good setting the search text ends at the opening quote and so matches a complaint
    // about any value; with a bad one, hvga has to follow it.
    bool namesSetting =
        result.err.find("KIVLODE_SCREEN=\"" + std::string(c.badSetting ? "hvga" : "")) != std::string::npos;
    EXPECT_EQ(c.badSetting, namesSetting && result.err.find("using qvga") != std::string::npos) << result.err;
    bool dpiWarning = result.err.find("LOGPIXELSY") != std::string::npos;
    EXPECT_EQ(dpiWarning, DisplayDpi() != c.dpi) << result.err;
    // One line per problem, nothing else.
    size_t lines = 0;
    for (char ch : result.err)
        lines += ch == '\n';
    // For bad_value on a 120 dpi display this expects 1 + 1 = 2 lines, and on a 96 dpi display
    // just 1.
    EXPECT_EQ(lines, static_cast<size_t>(c.badSetting) + static_cast<size_t>(dpiWarning)) << result.err;
}

// The client height equals the window height, so no frame takes any room: 320 - 26 = 294 for qvga
// and 640 - 52 = 588 for vga.
INSTANTIATE_TEST_SUITE_P(Profiles, ScreenTest,
                         testing::Values(Case{"unset", L"", "profile qvga 240 320 96 26 26", "0 26 240 320",
                                              "0 26 240 320", "0 0 240 294", 96, false},
                                         Case{"qvga", L"qvga", "profile qvga 240 320 96 26 26", "0 26 240 320",
                                              "0 26 240 320", "0 0 240 294", 96, false},
                                         Case{"vga", L"vga", "profile vga 480 640 192 52 52", "0 52 480 640",
                                              "0 52 480 640", "0 0 480 588", 192, false},
                                         Case{"vga_in_capitals", L"VGA", "profile vga 480 640 192 52 52",
                                              "0 52 480 640", "0 52 480 640", "0 0 480 588", 192, false},
                                         Case{"bad_value", L"hvga", "profile qvga 240 320 96 26 26", "0 26 240 320",
                                              "0 26 240 320", "0 0 240 294", 96, true}));

TEST(ScreenDpiProblem, SaysWhatFitsWhereTheProgramRuns)
{
    const struct {
        LPCWSTR screen;
        int screenDpi, displayDpi;
        bool underWine;
        // An empty says means that no problem text at all is expected; saysNot lists advice that
        // belongs to the other platform.
        std::vector<std::wstring> says, saysNot;
    } cases[] = {
        {L"qvga", 96, 96, true, {}, {}},
        {L"vga", 192, 192, false, {}, {}},
        {L"vga", 192, 96, true, {L"the vga screen is drawn at 192 dpi but the display reports 96", L"set LogPixels"},
         {L"Windows"}},
        {L"vga", 192, 96, false,
         {L"the vga screen is drawn at 192 dpi, and Windows gives kivLODE 96", L"using qvga", L"Scale"},
         {L"LogPixels"}},
        {L"qvga", 96, 120, false, {L"Windows gives kivLODE 120"}, {L"LogPixels"}},
    };
    for (const auto& c : cases) {
        const std::wstring problem = kivlode::shell::ScreenDpiProblem(c.screen, c.screenDpi, c.displayDpi, c.underWine);
        // Cuts each wide character down to a char, which is enough for failure output in ASCII.
        const std::string shown(problem.begin(), problem.end());
        EXPECT_EQ(problem.empty(), c.says.empty()) << shown;
        for (const std::wstring& text : c.says)
            EXPECT_NE(problem.find(text), std::wstring::npos) << shown;
        for (const std::wstring& text : c.saysNot)
            EXPECT_EQ(problem.find(text), std::wstring::npos) << shown;
    }
}

}  // namespace
