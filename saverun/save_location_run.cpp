#include "saverun/save_location_run.h"

#include "app/resource.h"
#include "gps/gps_worker.h"
#include "gps/own_fix.h"
#include "platform/ce/report.h"
#include "platform/gpsid/gpsid_source_state.h"
#include "platform/shell/desktop_offer.h"
#include "platform/shell/shell.h"
#include "store/destination_store.h"

#include <strsafe.h>

namespace {

constexpr DWORD RESULT_UPDATE_MASK = SHNUM_ICON | SHNUM_HTML | SHNUM_TITLE | SHNUM_SOFTKEYS | SHNUM_SOFTKEYCMDS;
constexpr WPARAM DISMISS_COMMAND = 100;
constexpr DWORD BUBBLE_DURATION_SECONDS = 15;
// A fix text longer than its buffer is cut, not spilled into the page.
constexpr size_t FIX_TEXT_CAPACITY = 100;
constexpr size_t RECORDED_HTML_CAPACITY = 300;

SaveLocationBubbleText lastPosted;
GPS_POSITION lastRecorded;
GPS_SOURCE_STATE lastSource;

// AppState.instance belongs to the guidance mode; the run finds its icon in
// the module of its own process.
HICON LoadProgramIcon()
{
    return LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_KIVLODE));
}

void PostWaitingBubble()
{
    SHNOTIFICATIONDATA data{};
    data.cbStruct = SHNOTIFICATIONDATA_DEVICE_SIZE;
    data.dwID = SAVE_LOCATION_BUBBLE_ID;
    data.npPriority = SHNP_INFORM;
    data.csDuration = BUBBLE_DURATION_SECONDS;
    data.hicon = LoadProgramIcon();
    data.clsid = SAVE_LOCATION_BUBBLE_CLASS;
    data.pszHTML = L"<html><body>Waiting for GPS Fix...</body></html>";
    data.pszTitle = L"kivLODE - Saving Location...";
    lastPosted = {data.pszTitle, data.pszHTML};
    SHNotificationAdd(&data);
}

// Replaces title, text, icon and soft keys of the bubble as the shell holds
// it now; if the user has dismissed it, nothing new appears. offer: what
// the desktop's notification service makes of it, on Linux.
void UpdateBubble(LPCWSTR title, LPCWSTR html, const kivlode::shell::DesktopOffer& offer)
{
    kivlode::shell::OfferOnDesktop(SAVE_LOCATION_BUBBLE_CLASS, SAVE_LOCATION_BUBBLE_ID, offer);
    SHNOTIFICATIONDATA data{};
    data.cbStruct = SHNOTIFICATIONDATA_DEVICE_SIZE;
    SHNotificationGetData(&SAVE_LOCATION_BUBBLE_CLASS, SAVE_LOCATION_BUBBLE_ID, &data);
    data.pszTitle = title;
    data.pszHTML = html;
    data.hicon = LoadProgramIcon();
    data.rgskn[0].pszTitle = L"Dismiss";
    data.rgskn[0].skc.wpCmd = DISMISS_COMMAND;
    lastPosted = {title, html};
    SHNotificationUpdate(RESULT_UPDATE_MASK, &data);
}

// A fix that did not come, whatever the cause: the words the person gets
// in the bubble are always these; the cause goes to the report.
void ShowTimeOut()
{
    UpdateBubble(L"kivLODE error!", L"<html><body>Sorry, getting GPS fix timed out!</body></html>", {.urgent = true});
}

// A fix the store could not keep, whatever the cause: the bubble's words
// are always these; the cause goes to the report.
void ShowNotSaved()
{
    UpdateBubble(L"kivLODE error!", L"<html><body>Sorry, the location could not be saved!</body></html>",
                 {.urgent = true});
}

void ShowRecordedFix(const GPS_POSITION& fix)
{
    WCHAR fixText[FIX_TEXT_CAPACITY];
    StringCchPrintfW(fixText, FIX_TEXT_CAPACITY, L"Time: %d:%d:%d UTC<br/>Lat: %f <br/>Long:%f", fix.stUTCTime.wHour,
                     fix.stUTCTime.wMinute, fix.stUTCTime.wSecond, fix.dblLatitude, fix.dblLongitude);
    WCHAR html[RECORDED_HTML_CAPACITY];
    StringCchCopyW(html, RECORDED_HTML_CAPACITY, L"<html>");
    StringCchCatW(html, RECORDED_HTML_CAPACITY, L"<body> Fix recorded!<br/>");
    StringCchCatW(html, RECORDED_HTML_CAPACITY, fixText);
    StringCchCatW(html, RECORDED_HTML_CAPACITY, L"</body></html>");
    UpdateBubble(L"kivLODE data recorded!", html,
                 {.hasPlace = true, .latitude = fix.dblLatitude, .longitude = fix.dblLongitude});
}

}  // namespace

const SaveLocationBubbleText& LastPostedBubble()
{
    return lastPosted;
}

const GPS_POSITION& LastRecordedFix()
{
    return lastRecorded;
}

const GPS_SOURCE_STATE& LastSourceState()
{
    return lastSource;
}

SaveLocationOutcome SaveLocationRun()
{
    PostWaitingBubble();

    // A setting that can never work ends the run at once: no fix can come.
    GPS_SOURCE_STATE source{};
    source.dwSize = sizeof source;
    GPSGetSourceState(&source);
    lastSource = source;
    if (source.dwCondition == GPS_SOURCE_UNUSABLE) {
        kivlode::ce::ReportProblem(
            L"", std::wstring(L"the GPS source set by ") + source.szOrigin + L" cannot be used: " + source.szCause);
        ShowTimeOut();
        return SaveLocationOutcome::UnusableSetting;
    }

    StartGpsWorker(GPS_FIX_EVENT_NAME);
    GPS_POSITION fix{};
    const ULONGLONG deadline = GetTickCount64() + SAVE_LOCATION_WAIT_MS;
    const BOOL gotFix = WaitForOwnFix(deadline, &fix);
    const DWORD waitError = GetLastError();
    // Short of its deadline, the wait ended only because it failed.
    const bool waitFailed = !gotFix && GetTickCount64() < deadline;
    // Asked before the stop, while the worker's device still holds it.
    GPSGetSourceState(&source);
    StopGpsWorker();
    lastSource = source;

    if (!gotFix) {
        if (waitFailed) {
            kivlode::ce::ReportProblem(L"", L"the wait for a GPS fix failed: " + kivlode::ce::ErrorText(waitError));
        } else {
            std::wstring line = L"no GPS fix came within " + std::to_wstring(SAVE_LOCATION_WAIT_MS / 1000) + L" s";
            if (source.szCause[0] != L'\0')
                line += std::wstring(L": ") + source.szCause;
            kivlode::ce::ReportProblem(L"", line);
        }
        ShowTimeOut();
        return SaveLocationOutcome::TimedOut;
    }
    // A record that did not reach the registry, or the disk, must not read
    // as recorded.
    if (!StoreDestination(fix)) {
        const DWORD error = GetLastError();
        ShowNotSaved();
        if (error == ERROR_CANTWRITE)
            return SaveLocationOutcome::StoreRefused;
        // The disk's words are in the report already, naming the file.
        kivlode::ce::ReportProblem(L"", L"the location could not be kept on disk; the recorded place is unchanged");
        return SaveLocationOutcome::NotKept;
    }
    lastRecorded = fix;
    ShowRecordedFix(fix);
    return SaveLocationOutcome::Recorded;
}
