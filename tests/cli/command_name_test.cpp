// kivlode-cli.exe names itself in its usage and hints when run on its own,
// and the launcher's command when the launcher runs it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tests/store/record_fixture.h"

namespace {

struct CliRun {
    DWORD exitCode = 0;
    std::string out;
    std::string err;
};

// Reads until ReadFile fails, which for a pipe happens once its last write handle is closed. The
// caller must therefore close its own copy of the write end first, or this never returns.
std::string ReadAll(HANDLE pipe)
{
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    return text;
}

// One pipe at a time is enough: the program writes a few lines at most.
CliRun RunCli(const std::wstring& arguments, const wchar_t* command)
{
    // The child gets a copy of this process's environment, so the variable has to be set before
    // CreateProcessW. A null command removes it, which is how a run on its own looks.
    SetEnvironmentVariableW(L"KIVLODE_COMMAND", command);
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    // The requested buffer of 65536 bytes lets error output wait in its pipe while standard output
    // is read to its end.
    CreatePipe(&outRead, &outWrite, &inheritable, 1 << 16);
    CreatePipe(&errRead, &errWrite, &inheritable, 1 << 16);
    // Both ends were created inheritable; the child needs the write ends only, so the read ends
    // are taken out of inheritance.
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    // CreateProcessW may write into the command line, so it gets a buffer of our own and not a
    // literal. The quotes keep a path with spaces together as the first argument.
    std::wstring line = L"\"" KIVLODE_CLI_EXE L"\" " + arguments;
    PROCESS_INFORMATION process{};
    CliRun run;
    const BOOL started = CreateProcessW(KIVLODE_CLI_EXE, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                        nullptr, &startup, &process);
    SetEnvironmentVariableW(L"KIVLODE_COMMAND", nullptr);
    // The child has its own copies by now. While these stay open the pipes never report their end
    // and ReadAll would hang.
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    EXPECT_TRUE(started) << GetLastError();
    if (started) {
        run.out = ReadAll(outRead);
        run.err = ReadAll(errRead);
        EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
        // Read after the wait, since a process still running reports STILL_ACTIVE in place of its
        // exit code.
        GetExitCodeProcess(process.hProcess, &run.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(outRead);
    CloseHandle(errRead);
    return run;
}

struct Case {
    // Also the last part of the test's name, so letters, digits and underscores only.
    const char* label;
    const wchar_t* command;  // KIVLODE_COMMAND; null: run on its own
    const wchar_t* arguments;
    DWORD exitCode;
    const char* out;  // found in standard output
    const char* err;  // found in standard error
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.label;
}

// The fixture starts each case with no place recorded.
class CommandName : public kivlode_test::RecordTest, public ::testing::WithParamInterface<Case> {};

TEST_P(CommandName, IsTheOneTheUserTyped)
{
    const Case& c = GetParam();
    const CliRun run = RunCli(c.arguments, c.command);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    // The space in the search text matters: kivlode-cli has a hyphen after kivlode and does not
    // match, while the launcher's command followed by a word does.
    if (c.command == nullptr) {
        EXPECT_EQ((run.out + run.err).find("kivlode "), std::string::npos) << run.out << run.err;
    }
}

// Exit code 3 goes with nothing recorded or nothing to undo, 64 with arguments that are refused.
const Case kCases[] = {
    {"alone_nothing_recorded", nullptr, L"where", 3, "",
     "kivlode-cli where: no place is recorded yet; record one with: kivlode-cli record\n"},
    {"alone_bad_option", nullptr, L"where --nonsense", 64,
     "Usage: kivlode-cli where [--json | --gpx | --clear-limit]\n", "kivlode-cli where: unknown option --nonsense\n"},
    {"alone_help", nullptr, L"--help", 0, "       kivlode-cli record [--for DURATION | --until HH:MM]\n", ""},
    {"alone_nothing_to_undo", nullptr, L"undo", 3, "", "kivlode-cli undo: there is nothing to undo: "},
    {"launcher_undo_option", L"kivlode", L"undo now", 64, "       kivlode undo\n", "kivlode undo: takes no options\n"},
    {"launcher_nothing_recorded", L"kivlode", L"where", 3, "",
     "kivlode where: no place is recorded yet; record one with: kivlode record\n"},
    {"launcher_bad_option", L"kivlode", L"record now", 64, "       kivlode record [--for DURATION | --until HH:MM]\n",
     "kivlode record: 'now' is not an argument that record takes\n"},
};

INSTANTIATE_TEST_SUITE_P(Runs, CommandName, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.label; });

}  // namespace
