/*
 * Checks the reading and changing of a file of NAME=value lines. UnquoteValue and SettingsLine are
 * tested as inverses, and SettingsWith as a change of text alone, without touching the disk.
 * ReadSettingsFile and ChangeSettingsFile then work on real files in a temporary folder, where a
 * change must either succeed whole or leave the old file as it was, with nothing left beside it.
 * Both report trouble as text, and an empty text means success.
 */
#include "launcher/settings_file.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kivlode::launcher {
namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path)
{
    // A file that cannot be opened reads as empty text.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void Write(const fs::path& path, const std::string& text)
{
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the caller goes on.
    std::ofstream(path, std::ios::binary) << text;
}

class SettingsFolder : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the folder's unique name over the X's, so this must be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/kivlode-settings-test-XXXXXX";
        folder_ = mkdtemp(name);
        // The kivlode folder is not made here. Tests that write straight away rely on
        // ChangeSettingsFile to create it.
        path_ = (folder_ / "kivlode" / "environment").string();
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Names everything in the settings folder, so that a test notices a temporary or lock file
    // left behind. The folder must exist, or the iterator throws; its order is unspecified, so
    // compare with lists of one name only, or sort first.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_ / "kivlode"))
            names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path folder_;
    std::string path_;
};

TEST(SettingsValue, ReadsTheFormsItWritesAsEnvironmentFileDoes)
{
    // Inside double quotes a backslash is dropped only before a quote, a dollar sign, a backtick
    // or another backslash, so \n stays as two characters. A single double quote has no partner
    // and is kept as the value itself.
    const struct {
        std::string line_value, value;
    } cases[] = {
        {"gpsd://127.0.0.1:2947", "gpsd://127.0.0.1:2947"},
        {"  vga  ", "vga"},
        {"'file:/a b,loop'", "file:/a b,loop"},
        {R"("file:/x \"y\" \$HOME \`1\` \\ \n")", R"(file:/x "y" $HOME `1` \ \n)"},
        {"\"", "\""},
        {"''", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnquoteValue(c.line_value), c.value) << c.line_value;
}

TEST(SettingsValue, WritesEachValueSoThatItReadsBack)
{
    for (const std::string value : {"vga", "file:/home/user/walk $1 `x` \"q\" \\.nmea,loop", "a b", "x=y,z"}) {
        const std::string line = SettingsLine("KIVLODE_GPS", value);
        ASSERT_EQ(line.rfind("KIVLODE_GPS=", 0), 0u) << line;
        ASSERT_EQ(line.back(), '\n');
        // The name and its equals sign take 12 characters; leaving out 13 of the length also drops
        // the newline at the end.
        EXPECT_EQ(UnquoteValue(line.substr(12, line.size() - 13)), value) << line;
    }
    EXPECT_EQ(SettingsLine("KIVLODE_SCREEN", "vga"), "KIVLODE_SCREEN=vga\n");
}

TEST(SettingsValue, ReplacesOnlyTheVariablesOwnLines)
{
    const struct {
        std::string before;
        // nullopt takes the variable out.
        std::optional<std::string> value;
        std::string after;
        // Tells whether the text held a line for the variable, so it is true for a replacement as
        // well as for a removal.
        bool removed;
    } cases[] = {
        {"# mine\nKIVLODE_CAR_POLL=10\n", "vga", "# mine\nKIVLODE_CAR_POLL=10\nKIVLODE_SCREEN=vga\n", false},
        {"KIVLODE_SCREEN=qvga\nX=1\nKIVLODE_SCREEN = vga\n", "vga", "KIVLODE_SCREEN=vga\nX=1\n", true},
        {"KIVLODE_SCREENS=qvga\n", std::nullopt, "KIVLODE_SCREENS=qvga\n", false},
        {"X=1\n  KIVLODE_SCREEN=qvga", std::nullopt, "X=1\n", true},
        {"", std::nullopt, "", false},
    };
    for (const auto& c : cases) {
        bool removed = false;
        EXPECT_EQ(SettingsWith(c.before, "KIVLODE_SCREEN", c.value, &removed), c.after) << c.before;
        EXPECT_EQ(removed, c.removed) << c.before;
    }
}

TEST_F(SettingsFolder, ReadsValuesAndSaysWhatIsWrongWithTheFile)
{
    EXPECT_EQ(ReadSettingsFile(path_).problem, "");  // no file yet: no settings
    fs::create_directories(fs::path(path_).parent_path());
    // Covers both comment signs, a quoted value with a space, a line without an equals sign, which
    // is passed over without a problem, and a last line without a newline.
    Write(path_, "# c\n; c\nKIVLODE_GPS=\"file:/w x.nmea\"\nnot a setting\nKIVLODE_SCREEN=vga");
    const SettingsFile read = ReadSettingsFile(path_);
    EXPECT_EQ(read.problem, "");
    EXPECT_EQ(read.values, (std::map<std::string, std::string>{{"KIVLODE_GPS", "file:/w x.nmea"},
                                                                {"KIVLODE_SCREEN", "vga"}}));
    fs::remove(path_);
    fs::create_directory(path_);
    EXPECT_NE(ReadSettingsFile(path_).problem.find("is a folder"), std::string::npos);
}

TEST_F(SettingsFolder, AFailedWriteLeavesTheOldFileWhole)
{
    bool removed = false;
    ASSERT_EQ(ChangeSettingsFile(path_, "KIVLODE_GPS", std::string("gpsd://127.0.0.1:2947"), &removed), "");
    const std::string before = Contents(path_);
    ASSERT_EQ(before, "KIVLODE_GPS=gpsd://127.0.0.1:2947\n");

    // A disk that takes only the first bytes of the new file: writes past
    // the limit fail as on a full disk.
    rlimit old_limit;
    getrlimit(RLIMIT_FSIZE, &old_limit);
    // A write past the limit also raises SIGXFSZ, which by default ends the process. Ignored, it
    // leaves the write to fail with an error that the code under test can report.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered, because an unprivileged process could not raise the hard one
    // again. The old line has 34 bytes and the new one 19, so the 53 bytes of the new file cannot
    // fit in 20.
    rlimit small = {20, old_limit.rlim_max};
    setrlimit(RLIMIT_FSIZE, &small);
    const std::string problem = ChangeSettingsFile(path_, "KIVLODE_SCREEN", std::string("vga"), &removed);
    // The limit holds for every file the process writes, so it is lifted before the checks, and
    // the signal is ignored until that is done.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_NE(problem.find("could not be written"), std::string::npos) << problem;
    EXPECT_EQ(Contents(path_), before);
    EXPECT_EQ(Entries(), std::vector<std::string>{"environment"});
}

TEST_F(SettingsFolder, AFolderInTheFilesPlaceIsNamedAndKept)
{
    // Makes a folder at the file's own path, so there is no file to read or replace.
    fs::create_directories(path_);
    bool removed = false;
    const std::string problem = ChangeSettingsFile(path_, "KIVLODE_SCREEN", std::string("vga"), &removed);
    EXPECT_NE(problem.find("is a folder"), std::string::npos) << problem;
    EXPECT_TRUE(fs::is_directory(path_));
    EXPECT_EQ(Entries(), std::vector<std::string>{"environment"});
}

TEST_F(SettingsFolder, ChangesAtOnceKeepEachOther)
{
    std::vector<std::thread> writers;
    // Each writer sets a different variable in the same file. Reading, changing and replacing must
    // be one step for each of them: if two started from the same old text, the later one would
    // wipe out the other's line.
    for (int i = 0; i < 8; ++i) {
        writers.emplace_back([this, i] {
            bool removed = false;
            EXPECT_EQ(ChangeSettingsFile(path_, "KIVLODE_V" + std::to_string(i), std::string("x"), &removed), "");
        });
    }
    // The file is read only after all the writers have finished.
    for (std::thread& writer : writers)
        writer.join();
    const std::string text = Contents(path_);
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(text.find("KIVLODE_V" + std::to_string(i) + "=x\n"), std::string::npos) << text;
    EXPECT_EQ(Entries(), std::vector<std::string>{"environment"});
}

} // namespace
} // namespace kivlode::launcher
