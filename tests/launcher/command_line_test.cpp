/*
 * Feeds argument lists, without the program's name, to ParseCommandLine and checks the Command it
 * fills in. Bad input does not come back as a value: the parser prints one line to stderr and ends
 * the process with status 64, so the refusals run as death tests in child processes. NearestWord,
 * which picks the known word closest to a mistyped one, is tested by itself on the real word list.
 */
#include "launcher/command_line.h"

#include <gtest/gtest.h>

namespace kivlode::launcher {
namespace {

TEST(CommandLine, TakesEachWordsOptions)
{
    // No arguments at all are not refused; the word is simply empty.
    EXPECT_EQ(ParseCommandLine({}).word, "");
    // Other spellings are brought to one form, -getloc to upper case and -h to --help, so code
    // that reads word has a single spelling to compare with.
    EXPECT_EQ(ParseCommandLine({"-getloc"}).word, "-GETLOC");
    EXPECT_EQ(ParseCommandLine({"-h"}).word, "--help");
    EXPECT_EQ(ParseCommandLine({"undo"}).word, "undo");
    const Command status = ParseCommandLine({"status", "--watch", "--timeout", "86400", "--json"});
    EXPECT_TRUE(status.watch);
    EXPECT_TRUE(status.json);
    // 86400 is the upper end of the range, so this also checks that the limit itself is accepted.
    EXPECT_EQ(status.timeout_s, 86400);
    // arrive_m is empty when --arrive is not given, which differs from --arrive without METRES:
    // that gives 20.
    EXPECT_FALSE(status.arrive_m);
    // METRES may be left out, before an option or at the end.
    const struct {
        std::vector<std::string> arguments;
        // Compared for exact equality, so 15.123456789012345 must come through parsing with the
        // full precision of a double. The last two numbers near the ends of the range, 0.001 and
        // 20000000, are accepted as they are.
        double metres;
    } arrivals[] = {
        {{"status", "--watch", "--arrive"}, 20},
        {{"status", "--arrive", "--watch"}, 20},
        {{"status", "--watch", "--arrive", "5"}, 5},
        {{"status", "--arrive", "12.5", "--json", "--watch"}, 12.5},
        {{"status", "--watch", "--arrive", "0.001"}, 0.001},
        {{"status", "--watch", "--arrive", "20000000"}, 20000000},
        {{"status", "--watch", "--arrive", "15.123456789012345"}, 15.123456789012345},
    };
    // An empty optional equals no number, so a row also fails if --arrive was not noticed.
    for (const auto& a : arrivals)
        EXPECT_EQ(ParseCommandLine(a.arguments).arrive_m, a.metres) << a.arguments[2];
    // With --unset the port alone is enough; without it, link COM3 is refused in the death test
    // below.
    const Command unlink = ParseCommandLine({"link", "--unset", "COM3"});
    EXPECT_TRUE(unlink.unset);
    EXPECT_EQ(unlink.operands, std::vector<std::string>{"COM3"});
    const Command record = ParseCommandLine({"record", "--for", "1h30m"});
    // The limit stays as the typed text rather than seconds, though the parser has already checked
    // it: a duration without a unit, such as 90, ends the process.
    EXPECT_EQ(record.limit_for, "1h30m");
    // At most one of limit_for and limit_until is set, since giving both options is refused.
    EXPECT_FALSE(record.limit_until);
    EXPECT_EQ(ParseCommandLine({"record", "--until", "7:05"}).limit_until, "7:05");
    EXPECT_TRUE(ParseCommandLine({"where", "--clear-limit"}).clear_limit);
    const Command config = ParseCommandLine({"config", "gps", "--unset"});
    EXPECT_TRUE(config.unset);
    EXPECT_EQ(config.operands, std::vector<std::string>{"gps"});
    // car takes either one address or --off. Giving neither or both is refused, so a Command for
    // car has operands or off, not the two together.
    const Command car = ParseCommandLine({"car", "00:11:22:33:44:55"});
    EXPECT_FALSE(car.off);
    EXPECT_EQ(car.operands, std::vector<std::string>{"00:11:22:33:44:55"});
    const Command car_off = ParseCommandLine({"car", "--off"});
    EXPECT_TRUE(car_off.off);
    EXPECT_TRUE(car_off.operands.empty());
}

// Each row must end the process; a call that returned would fail the test just as a wrong status
// or message would. The DeathTest ending of the suite's name makes GoogleTest run it before the
// other suites.
TEST(CommandLineDeathTest, RefusesInOneLineWithExit64)
{
    // Several numbers here are ones that strtol or strtod would take: a leading plus or space,
    // 1e3, .5 and 5. with nothing after the point. The parser must hold to plain digits with an
    // optional fraction. 9223372036854775807 fits a signed 64-bit integer and must still fail the
    // range check.
    const struct {
        std::vector<std::string> arguments;
        // A regular expression searched for in stderr, so question marks, plus signs and brackets
        // meant literally are escaped. The ^ ties the message to the start of the output, and rows
        // that end in \n$ also require that nothing follows the line.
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
        {{"status", "--watch", "--arrive", "0"},
         "^kivlode status: --arrive takes metres, more than 0 up to 20000000, not '0'"},
        {{"status", "--watch", "--arrive", "-5"},
         "^kivlode status: --arrive takes metres, more than 0 up to 20000000, not '-5'"},
        {{"status", "--watch", "--arrive", "abc"}, "^kivlode status: --arrive takes metres"},
        {{"status", "--watch", "--arrive", "1e3"}, "^kivlode status: --arrive takes metres"},
        {{"status", "--watch", "--arrive", "20m"}, "^kivlode status: --arrive takes metres"},
        {{"status", "--watch", "--arrive", "5."}, "^kivlode status: --arrive takes metres"},
        {{"status", "--watch", "--arrive", ".5"}, "^kivlode status: --arrive takes metres"},
        {{"status", "--watch", "--arrive", ""}, "^kivlode status: --arrive takes metres"},
        {{"status", "--watch", "--arrive", "20000000.5"}, "^kivlode status: --arrive takes metres"},
        {{"status", "--watch", "--arrive", "5", "--arrive"}, "^kivlode status: --arrive is given twice"},
        {{"status", "--arrive", "5"}, "^kivlode status: --arrive follows the fix: give --watch too"},
        {{"--version", "x"}, "^kivlode --version: 'x' is not an argument that --version takes \\(it takes none\\)"},
        {{"-GETLOC", "now"}, "^kivlode -GETLOC: 'now' is not an argument that -GETLOC takes"},
        {{"record", "--for"}, "^kivlode record: --for takes a duration, such as 90s, 45m, 2h or 1h30m; see kivlode"},
        {{"record", "--for", "0"},
         "^kivlode record: --for: '0' is no time at all; kivlode record without --for keeps "
         "no limit; see kivlode --help\n$"},
        {{"record", "--for", "90"}, "^kivlode record: --for: '90' has no unit after 90 \\(h, m or s\\)"},
        {{"record", "--for", "1h", "--until", "18:00"}, "^kivlode record: --for and --until each set the time limit"},
        {{"record", "--until", "18:00", "--until", "19:00"}, "^kivlode record: --until is given twice"},
        {{"record", "--until", "24:00"}, "^kivlode record: --until: '24:00' is not a time of day: 00:00 to 23:59"},
        {{"record", "--fro", "1h"}, "^kivlode record: unknown option --fro; did you mean '--for'\\?\n$"},
        {{"record", "now"}, "^kivlode record: 'now' is not an argument that record takes; see"},
        {{"where", "--json", "--clear-limit"}, "^kivlode where: --clear-limit takes no other option"},
        {{"where", "--clear-limit", "--qr"}, "^kivlode where: --clear-limit takes no other option"},
        {{"undo", "2"}, "^kivlode undo: '2' is not an argument that undo takes \\(it takes none\\)"},
        {{"link", "COM3"}, "^kivlode link: it takes a serial port and a device"},
        {{"config", "a", "b", "c"}, "^kivlode config: too many arguments"},
        {{"car"}, "^kivlode car: it takes the car's Bluetooth address, or --off"},
        {{"car", "00:11:22:33:44:55", "--off"}, "^kivlode car: it takes the car's Bluetooth address, or --off"},
        {{"car", "--of"}, "^kivlode car: unknown option --of; did you mean '--off'\\?\n$"},
    };
    for (const auto& c : cases) {
        // EXPECT_EXIT runs the call in a child process, so the exit does not end the test run
        // itself.
        EXPECT_EXIT(ParseCommandLine(c.arguments), testing::ExitedWithCode(64), c.says) << c.arguments[0];
    }
}

TEST(NearestWord, NamesOnlyASlip)
{
    // The views point into kWords and own no text.
    const std::vector<std::string_view> words(std::begin(kWords), std::end(kWords));
    // An empty nearest means that no word is close enough to suggest. A changed case, one wrong
    // letter, two swapped letters, a missing leading -- and a trailing space still find their
    // word; wr and a run of 41 letters do not.
    const struct {
        std::string typed, nearest;
    } cases[] = {{"Status", "status"},    {"linc", "link"}, {"help", "--help"}, {"--verison", "--version"},
                 {"-GETLOC ", "-GETLOC"}, {"wr", ""},       {"xyzzy", ""},      {std::string(41, 'w'), ""}};
    for (const auto& c : cases)
        EXPECT_EQ(NearestWord(c.typed, words), c.nearest) << c.typed;
}

}  // namespace
}  // namespace kivlode::launcher
