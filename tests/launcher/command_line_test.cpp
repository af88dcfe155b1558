#include "launcher/command_line.h"

#include <gtest/gtest.h>

namespace kivlode::launcher {
namespace {

TEST(CommandLine, TakesEachWordsOptions)
{
    EXPECT_EQ(ParseCommandLine({}).word, "");
    EXPECT_EQ(ParseCommandLine({"-getloc"}).word, "-GETLOC");
    EXPECT_EQ(ParseCommandLine({"-h"}).word, "--help");
    EXPECT_EQ(ParseCommandLine({"undo"}).word, "undo");
    const Command status = ParseCommandLine({"status", "--watch", "--timeout", "86400", "--json"});
    EXPECT_TRUE(status.watch);
    EXPECT_TRUE(status.json);
    EXPECT_EQ(status.timeout_s, 86400);
    const Command unlink = ParseCommandLine({"link", "--unset", "COM3"});
    EXPECT_TRUE(unlink.unset);
    EXPECT_EQ(unlink.operands, std::vector<std::string>{"COM3"});
    const Command config = ParseCommandLine({"config", "gps", "--unset"});
    EXPECT_TRUE(config.unset);
    EXPECT_EQ(config.operands, std::vector<std::string>{"gps"});
}

TEST(CommandLineDeathTest, RefusesInOneLineWithExit64)
{
    const struct {
        std::vector<std::string> arguments;
        std::string says;
    } cases[] = {
        {{"wehre"}, "^kivlode: 'wehre' is not a kivlode word; did you mean 'where'\\?\n$"},
        {{"xyzzy"}, "^kivlode: 'xyzzy' is not a kivlode word; see kivlode --help\n$"},
        {{"where", "--jsn"}, "^kivlode where: unknown option --jsn; did you mean '--json'\\?\n$"},
        {{"where", "--json", "--json"}, "^kivlode where: --json, --gpx and --qr are ways to show the place; give one"},
        {{"where", "--qr", "--gpx"}, "^kivlode where: --json, --gpx and --qr are ways to show the place; give one"},
        {{"status", "--timeout", "+100"}, "^kivlode status: --timeout takes whole seconds, 1 to 86400, not '\\+100'"},
        {{"status", "--timeout", " 100"}, "^kivlode status: --timeout takes whole seconds"},
        {{"status", "--timeout", "9223372036854775807"}, "^kivlode status: --timeout takes whole seconds"},
        {{"status", "--timeout", "0"}, "^kivlode status: --timeout takes whole seconds"},
        {{"status", "--timeout"}, "^kivlode status: --timeout takes whole seconds"},
        {{"--version", "x"}, "^kivlode --version: 'x' is not an argument that --version takes \\(it takes none\\)"},
        {{"-GETLOC", "now"}, "^kivlode -GETLOC: 'now' is not an argument that -GETLOC takes"},
        {{"record", "--for"}, "^kivlode record: unknown option --for; see kivlode --help\n$"},
        {{"undo", "2"}, "^kivlode undo: '2' is not an argument that undo takes \\(it takes none\\)"},
        {{"link", "COM3"}, "^kivlode link: it takes a serial port and a device"},
        {{"config", "a", "b", "c"}, "^kivlode config: too many arguments"},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(ParseCommandLine(c.arguments), testing::ExitedWithCode(64), c.says) << c.arguments[0];
    }
}

TEST(NearestWord, NamesOnlyASlip)
{
    const std::vector<std::string_view> words(std::begin(kWords), std::end(kWords));
    const struct {
        std::string typed, nearest;
    } cases[] = {{"Status", "status"},    {"linc", "link"}, {"help", "--help"}, {"--verison", "--version"},
                 {"-GETLOC ", "-GETLOC"}, {"wr", ""},       {"xyzzy", ""},      {std::string(41, 'w'), ""}};
    for (const auto& c : cases)
        EXPECT_EQ(NearestWord(c.typed, words), c.nearest) << c.typed;
}

}  // namespace
}  // namespace kivlode::launcher
