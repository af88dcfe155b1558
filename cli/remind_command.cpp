/*
 * Shows one bubble about the limit of the recorded place. The limit is looked up afresh on each
 * run, so a task left over from an earlier record shows nothing and ends with EXIT_NOTHING.
 * Nothing tells the code which trigger started it: the clock alone decides between the wording for
 * time left and for time over.
 */
#include "cli/commands.h"

#include "app/resource.h"
#include "cli/console_output.h"
#include "cli/limit_clock.h"
#include "cli/parking_limit.h"
#include "limit/span_text.h"
#include "platform/ce/utf8.h"
#include "platform/shell/shell.h"

namespace {

constexpr DWORD REMINDER_DURATION_SECONDS = 30;

std::wstring Html(const std::string& text)
{
    return L"<html><body>" + kivlode::ce::FromUtf8(text) + L"</body></html>";
}

}  // namespace

int RunRemind()
{
    ParkingLimit limit;
    if (!CurrentParkingLimit(&limit)) {
        PrintError("remind", "no time limit holds for the recorded place");
        return EXIT_NOTHING;
    }
    const std::string ends = LocalClockText(limit.limitUtc);
    // Taken once, so title and text cannot disagree. A run exactly at the limit has 0 left and
    // counts as over.
    const long left = static_cast<long>(limit.limitUtc - UnixNow());
    const bool over = left <= 0;
    const std::wstring title = kivlode::ce::FromUtf8(over ? "kivLODE: parking time has run out (" + ends + ")"
                                                          : "kivLODE: parking time ends at " + ends);
    const std::wstring html =
        Html(over ? "the time limit of the recorded place is over"
                  : kivlode::limit::SpanText(left) + " left; " + CommandName() + " status shows the way back");
    SHNOTIFICATIONDATA data{};
    data.cbStruct = SHNOTIFICATIONDATA_DEVICE_SIZE;
    data.dwID = LIMIT_BUBBLE_ID;
    data.npPriority = SHNP_INFORM;
    data.csDuration = REMINDER_DURATION_SECONDS;
    data.hicon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_KIVLODE));
    data.clsid = LIMIT_BUBBLE_CLASS;
    // The structure only points at these strings, so title and html must be named variables that
    // outlive the SHNotificationAdd call.
    data.pszTitle = title.c_str();
    data.pszHTML = html.c_str();
    if (SHNotificationAdd(&data) != S_OK) {
        ReportError("remind", "the reminder could not be shown: " + kivlode::ce::Utf8(title));
        return 1;
    }
    PrintOut(kivlode::ce::Utf8(title) + "\n");
    return 0;
}
