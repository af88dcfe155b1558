// Another process run to its end, as a test starts it: its exit code and
// what it wrote to standard output and standard error.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace kivlode_test {

struct ProcessResult {
    DWORD exitCode = 0xFFFFFFFF;  // this when it did not end in time
    std::string out;
    std::string err;
};
// Runs an executable beside the test with arguments, environment changes
// (NAME=VALUE sets, NAME= removes) and a time limit.
ProcessResult RunBeside(const std::wstring& exe, const std::wstring& arguments,
                        const std::vector<std::wstring>& environment = {}, DWORD timeoutMs = 60000);
// The path of a file in the test executable's folder.
std::wstring BesideTest(const std::wstring& file);

}  // namespace kivlode_test
