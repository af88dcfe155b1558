// Writes COUNT reports tagged TAG, as one process of a program would:
// report_tool COUNT TAG
#include <windows.h>

#include <cwchar>
#include <string>

#include "platform/ce/report.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3)
        return 2;
    const long count = std::wcstol(argv[1], nullptr, 10);
    for (long i = 1; i <= count; ++i)
        kivlode::ce::ReportProblem(argv[2], L"report " + std::to_wstring(i) + L" of " + argv[1]);
    return 0;
}
