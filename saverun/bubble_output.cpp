#include "saverun/bubble_output.h"

#include "platform/ce/utf8.h"
#include "platform/shell/html_text.h"
#include "saverun/save_location_run.h"

#include <windows.h>

#include <string>

void WriteBubbleToStandardOutput()
{
    // A program of the windows subsystem has no standard output unless its
    // starter gave it one.
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE)
        return;
    // This run's own words: the shared bubble may hold another run's by now.
    const SaveLocationBubbleText& posted = LastPostedBubble();
    if (posted.title.empty())
        return;
    std::wstring text = posted.title + L"\n";
    const std::wstring body = kivlode::shell::HtmlToText(posted.html);
    size_t start = 0;
    while (start < body.size()) {
        size_t end = body.find(L"\r\n", start);
        if (end == std::wstring::npos)
            end = body.size();
        text += L"  " + body.substr(start, end - start) + L"\n";
        start = end + 2;
    }
    const std::string bytes = kivlode::ce::Utf8(text);
    DWORD written = 0;
    WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}
