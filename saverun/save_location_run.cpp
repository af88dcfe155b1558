#include "saverun/save_location_run.h"

#include "app/resource.h"
#include "gps/gps_worker.h"
#include "gps/own_fix.h"
#include "platform/ce/registry_disk.h"
#include "platform/ce/report.h"
#include "platform/gpsid/gpsid_source_state.h"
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
constexpr size_t ERROR_HTML_CAPACITY = 1200;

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
// it now; if the user has dismissed it, nothing new appears.
void UpdateBubble(LPCWSTR title, LPCWSTR html)
{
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

// The driver's words go into HTML: markup characters are shown, not obeyed.
void AppendEscaped(WCHAR* html, size_t capacity, LPCWSTR text)
{
    for (; *text != L'\0'; ++text) {
        WCHAR one[2] = {*text, L'\0'};
        LPCWSTR piece = one;
        if (*text == L'<')
            piece = L"&lt;";
        else if (*text == L'>')
            piece = L"&gt;";
        else if (*text == L'&')
            piece = L"&amp;";
        StringCchCatW(html, capacity, piece);
    }
}

// The setting can never work: say why, and where it was set.
void ShowUnusableSetting(const GPS_SOURCE_STATE& source)
{
    WCHAR html[ERROR_HTML_CAPACITY];
    StringCchCopyW(html, ERROR_HTML_CAPACITY, L"<html><body>Sorry, the GPS source setting cannot be used: ");
    AppendEscaped(html, ERROR_HTML_CAPACITY, source.szCause);
    StringCchCatW(html, ERROR_HTML_CAPACITY, L"<br/>Setting: ");
    AppendEscaped(html, ERROR_HTML_CAPACITY, source.szOrigin);
    StringCchCatW(html, ERROR_HTML_CAPACITY, L"</body></html>");
    UpdateBubble(L"kivLODE error!", html);
}

// The time-out, and on a line of its own the last cause the driver saw.
void ShowTimeOut(const GPS_SOURCE_STATE& source)
{
    WCHAR html[ERROR_HTML_CAPACITY];
    StringCchCopyW(html, ERROR_HTML_CAPACITY, L"<html><body>Sorry, getting GPS fix timed out!");
    if (source.szCause[0] != L'\0') {
        StringCchCatW(html, ERROR_HTML_CAPACITY, L"<br/>");
        AppendEscaped(html, ERROR_HTML_CAPACITY, source.szCause);
    }
    StringCchCatW(html, ERROR_HTML_CAPACITY, L"</body></html>");
    UpdateBubble(L"kivLODE error!", html);
}

// The store could not be put on disk; the reporter has named the file.
void ShowNotKept(DWORD error)
{
    WCHAR html[ERROR_HTML_CAPACITY];
    StringCchCopyW(html, ERROR_HTML_CAPACITY, L"<html><body>Sorry, the location could not be saved!<br/>");
    AppendEscaped(html, ERROR_HTML_CAPACITY,
                  (L"It could not be kept on disk: " + kivlode::ce::RegistryDiskProblem(error)).c_str());
    StringCchCatW(html, ERROR_HTML_CAPACITY, L"</body></html>");
    UpdateBubble(L"kivLODE error!", html);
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
    UpdateBubble(L"kivLODE data recorded!", html);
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
    // The bubble tells the person; the log keeps it.
    if (source.dwCondition == GPS_SOURCE_UNUSABLE) {
        kivlode::ce::LogProblem(
            L"", std::wstring(L"the GPS source set by ") + source.szOrigin + L" cannot be used: " + source.szCause);
        ShowUnusableSetting(source);
        return SaveLocationOutcome::UnusableSetting;
    }

    StartGpsWorker(GPS_FIX_EVENT_NAME);
    GPS_POSITION fix{};
    const BOOL gotFix = WaitForOwnFix(GetTickCount64() + SAVE_LOCATION_WAIT_MS, &fix);
    // Asked before the stop, while the worker's device still holds it.
    GPSGetSourceState(&source);
    StopGpsWorker();
    lastSource = source;

    if (!gotFix) {
        kivlode::ce::LogProblem(
            L"", L"no GPS fix came within " + std::to_wstring(SAVE_LOCATION_WAIT_MS / 1000) + L" s: " + source.szCause);
        ShowTimeOut(source);
        return SaveLocationOutcome::TimedOut;
    }
    // A record that did not reach the registry, or the disk, must not read
    // as recorded.
    if (!StoreDestination(fix)) {
        const DWORD error = GetLastError();
        if (error == ERROR_CANTWRITE) {
            UpdateBubble(L"kivLODE error!", L"<html><body>Sorry, the location could not be saved!</body></html>");
            return SaveLocationOutcome::StoreRefused;
        }
        ShowNotKept(error);
        return SaveLocationOutcome::NotKept;
    }
    lastRecorded = fix;
    ShowRecordedFix(fix);
    return SaveLocationOutcome::Recorded;
}
