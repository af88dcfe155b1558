// The notification calls of the shell: records in the registry, bubbles in
// the host process.
#include "platform/ce/ce.h"
#include "platform/ce/environment.h"
#include "platform/ce/report.h"
#include "platform/ce/wine.h"
#include "platform/shell/bubble_setting.h"
#include "platform/shell/notification_store.h"
#include "platform/shell/shell.h"
#include "platform/shell/soft_key_bar.h"

#include <map>
#include <mutex>
#include <set>
#include <string>

namespace {

using namespace kivlode::shell;

constexpr DWORD kAllFields = SHNUM_PRIORITY | SHNUM_DURATION | SHNUM_ICON | SHNUM_HTML | SHNUM_TITLE | SHNUM_SOFTKEYS |
                             SHNUM_TODAYKEY | SHNUM_TODAYEXEC | SHNUM_SOFTKEYCMDS | SHNUM_FLAGS;
constexpr wchar_t kHostFileName[] = L"kivlode-shell-host.exe";

bool ValidSize(DWORD size)
{
    return size == SHNOTIFICATIONDATA_DEVICE_SIZE || size == sizeof(SHNOTIFICATIONDATA);
}

std::optional<std::wstring> Text(LPCWSTR text)
{
    if (text == nullptr)
        return std::nullopt;
    return std::wstring(text);
}

void ApplyFields(const SHNOTIFICATIONDATA& data, DWORD mask, NotificationRecord* record)
{
    if (mask & SHNUM_PRIORITY)
        record->priority = static_cast<DWORD>(data.npPriority);
    if (mask & SHNUM_DURATION)
        record->duration = data.csDuration;
    if (mask & SHNUM_ICON)
        record->icon = CaptureIcon(data.hicon);
    if (mask & SHNUM_HTML)
        record->html = Text(data.pszHTML);
    if (mask & SHNUM_TITLE)
        record->title = Text(data.pszTitle);
    if (mask & SHNUM_TODAYKEY)
        record->todayKey = Text(data.pszTodaySK);
    if (mask & SHNUM_TODAYEXEC)
        record->todayExec = Text(data.pszTodayExec);
    if (mask & SHNUM_FLAGS)
        record->flags = data.grfFlags;
    for (int i = 0; i < NOTIF_NUM_SOFTKEYS; ++i) {
        if (mask & SHNUM_SOFTKEYS)
            record->softKeys[i].title = Text(data.rgskn[i].pszTitle);
        if (mask & SHNUM_SOFTKEYCMDS) {
            record->softKeys[i].command = data.rgskn[i].skc.wpCmd;
            record->softKeys[i].flags = data.rgskn[i].skc.grfFlags;
        }
    }
}

// A sink for the host's standard handles. Under Wine it must be a real
// file: a process left without one inherits its starter's Unix descriptors
// (a pipe that a caller reads to its end, say) and Wine's NUL device has
// none.
HANDLE OpenNullDevice()
{
    SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
    std::wstring path = kivlode::ce::RunningUnderWine() ? kivlode::ce::DosPathOf(L"/dev/null") : L"NUL";
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                       OPEN_EXISTING, 0, nullptr);
}

// The host's path, and the same path as a person would write it (the
// setting as given, else under Wine the Unix form of the folder).
struct HostLocation {
    std::wstring path;
    std::wstring shown;
};

HostLocation FindHost()
{
    if (std::optional<std::wstring> setting = kivlode::ce::EnvironmentValue(L"KIVLODE_SHELL_HOST")) {
        // Wine takes a Unix path for the host as well.
        return {kivlode::ce::DosPathOf(*setting), *setting};
    }
    std::wstring module(32768, L'\0');
    const DWORD length = GetModuleFileNameW(LayerModule(), module.data(), static_cast<DWORD>(module.size()));
    module.resize(length);
    size_t slash = module.find_last_of(L"\\/");
    std::wstring path = (slash == std::wstring::npos ? std::wstring() : module.substr(0, slash + 1)) + kHostFileName;
    return {path, kivlode::ce::UnixPathOf(path)};
}

// "station\desktop" of the calling thread, so that the host shows its
// bubbles where the program is (a Wine virtual desktop of the device
// screen's size, say).
std::wstring DesktopName()
{
    auto nameOf = [](HANDLE object) {
        wchar_t name[256] = L"";
        DWORD needed = 0;
        if (object == nullptr || !GetUserObjectInformationW(object, UOI_NAME, name, sizeof(name), &needed))
            return std::wstring();
        return std::wstring(name);
    };
    std::wstring station = nameOf(GetProcessWindowStation());
    std::wstring desktop = nameOf(GetThreadDesktop(GetCurrentThreadId()));
    if (station.empty() || desktop.empty())
        return {};
    return station + L"\\" + desktop;
}

bool HostRunning()
{
    HANDLE host = OpenMutexW(SYNCHRONIZE, FALSE, kHostMutexName);
    if (host == nullptr)
        return false;
    CloseHandle(host);
    return true;
}

// Once per process: a missing host is a setup problem, not a per-bubble one.
bool HostPresent(const HostLocation& host)
{
    if (GetFileAttributesW(host.path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    static std::once_flag reported;
    std::call_once(reported, [&] {
        kivlode::ce::ReportProblem(L"shell", L"no notification host at \"" + kivlode::ce::Printable(host.shown, 160) +
                                                 L"\", so bubbles are not shown (the host is found through "
                                                 L"KIVLODE_SHELL_HOST, else beside the program)");
    });
    return false;
}

// The host outlives its starter: it must not hold the starter's standard
// handles. Its own are the null device, and only that is inherited; where
// the handle list cannot be made, nothing is.
struct HostStartup {
    HANDLE nul = INVALID_HANDLE_VALUE;
    std::wstring desktop;
    std::vector<char> attributes;
    bool listed = false;
    STARTUPINFOEXW info{};
};

void PrepareHostStartup(HostStartup* startup)
{
    startup->nul = OpenNullDevice();
    startup->desktop = DesktopName();
    startup->info.StartupInfo.cb = sizeof(startup->info);
    if (!startup->desktop.empty())
        startup->info.StartupInfo.lpDesktop = startup->desktop.data();
    startup->info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup->info.StartupInfo.hStdInput = startup->nul;
    startup->info.StartupInfo.hStdOutput = startup->nul;
    startup->info.StartupInfo.hStdError = startup->nul;
    SIZE_T attributeSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attributeSize);
    startup->attributes.resize(attributeSize);
    auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(startup->attributes.data());
    startup->listed = startup->nul != INVALID_HANDLE_VALUE &&
                      InitializeProcThreadAttributeList(list, 1, 0, &attributeSize) &&
                      UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &startup->nul,
                                                sizeof(startup->nul), nullptr, nullptr);
    if (startup->listed)
        startup->info.lpAttributeList = list;
}

void ReleaseHostStartup(HostStartup* startup)
{
    if (startup->listed)
        DeleteProcThreadAttributeList(startup->info.lpAttributeList);
    if (startup->nul != INVALID_HANDLE_VALUE)
        CloseHandle(startup->nul);
}

// Detached, in the host's own folder.
BOOL LaunchHost(const std::wstring& path, HostStartup* startup, PROCESS_INFORMATION* process)
{
    std::wstring commandLine = L"\"" + path + L"\"";
    std::wstring folder = path.substr(0, path.find_last_of(L"\\/") + 1);
    return CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, startup->listed,
                          DETACHED_PROCESS | (startup->listed ? EXTENDED_STARTUPINFO_PRESENT : 0), nullptr,
                          folder.empty() ? nullptr : folder.c_str(), &startup->info.StartupInfo, process);
}

void StartHost()
{
    const HostLocation host = FindHost();
    const std::wstring& path = host.path;
    if (!HostPresent(host))
        return;
    HostStartup startup;
    PrepareHostStartup(&startup);
    PROCESS_INFORMATION process{};
    BOOL started = LaunchHost(path, &startup, &process);
    ReleaseHostStartup(&startup);
    if (!started) {
        const DWORD error = GetLastError();
        kivlode::ce::ReportProblem(L"shell", L"cannot start the notification host \"" +
                                                 kivlode::ce::Printable(host.shown, 160) + L"\": " +
                                                 kivlode::ce::ErrorText(error));
        return;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

// Called with the store lock held, so that a host deciding to end and a
// poster deciding whether one runs cannot cross.
void TellHost(bool bubbleWanted)
{
    HANDLE changed = CreateEventCE(nullptr, FALSE, FALSE, kChangedEventName);
    if (changed != nullptr) {
        SetEvent(changed);
        CloseHandle(changed);
    }
    if (bubbleWanted && !HostRunning())
        StartHost();
}

LRESULT Store(const NotificationRecord& record)
{
    bool bubble = record.priority != SHNP_ICONIC;
    CheckBubbleSetting();
    if (!WriteRecord(record, bubble))
        return E_FAIL;
    TellHost(bubble);
    return S_OK;
}

// Strings and icons handed out by GetData live as long as the process;
// equal ones are shared so that repeated calls do not pile up copies.
std::mutex handedOutLock;

LPCWSTR HandOut(const std::optional<std::wstring>& text)
{
    static std::set<std::wstring> strings;
    if (!text)
        return nullptr;
    std::lock_guard guard(handedOutLock);
    return strings.insert(*text).first->c_str();
}

HICON HandOut(const IconPixels& pixels)
{
    static std::map<IconPixels, HICON> icons;
    if (pixels.empty())
        return nullptr;
    std::lock_guard guard(handedOutLock);
    auto found = icons.find(pixels);
    if (found != icons.end())
        return found->second;
    HICON icon = CreateIconFromPixels(pixels);
    if (icon != nullptr)
        icons.emplace(pixels, icon);
    return icon;
}

}  // namespace

LRESULT SHNotificationAdd(SHNOTIFICATIONDATA* data)
{
    if (data == nullptr || !ValidSize(data->cbStruct))
        return E_INVALIDARG;
    NotificationRecord record;
    record.clsid = data->clsid;
    record.id = data->dwID;
    record.sink = reinterpret_cast<uint64_t>(data->hwndSink);
    record.lParam = static_cast<uint64_t>(data->lParam);
    ApplyFields(*data, kAllFields, &record);
    StoreLock lock;
    if (!lock.held())
        return E_FAIL;
    return Store(record);
}

LRESULT SHNotificationUpdate(DWORD updateMask, SHNOTIFICATIONDATA* data)
{
    if (data == nullptr || !ValidSize(data->cbStruct))
        return E_INVALIDARG;
    StoreLock lock;
    if (!lock.held())
        return E_FAIL;
    std::optional<NotificationRecord> record = ReadRecord(NotificationKey{data->clsid, data->dwID});
    if (!record)
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    ApplyFields(*data, updateMask, &*record);
    return Store(*record);
}

LRESULT SHNotificationRemove(const CLSID* clsid, DWORD id)
{
    if (clsid == nullptr)
        return E_INVALIDARG;
    StoreLock lock;
    if (!lock.held())
        return E_FAIL;
    NotificationKey key{*clsid, id};
    if (!RecordExists(key))
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    if (!DeleteRecord(key))
        return E_FAIL;
    TellHost(false);
    return S_OK;
}

LRESULT SHNotificationGetData(const CLSID* clsid, DWORD id, SHNOTIFICATIONDATA* data)
{
    if (clsid == nullptr || data == nullptr || !ValidSize(data->cbStruct))
        return E_INVALIDARG;
    std::optional<NotificationRecord> record;
    {
        StoreLock lock;
        if (!lock.held())
            return E_FAIL;
        record = ReadRecord(NotificationKey{*clsid, id});
    }
    if (!record)
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    DWORD size = data->cbStruct;
    *data = SHNOTIFICATIONDATA{};
    data->cbStruct = size;
    data->dwID = record->id;
    data->clsid = record->clsid;
    data->npPriority = static_cast<SHNP>(record->priority);
    data->csDuration = record->duration;
    data->hicon = HandOut(record->icon);
    data->grfFlags = record->flags;
    data->hwndSink = reinterpret_cast<HWND>(record->sink);
    data->pszHTML = HandOut(record->html);
    data->pszTitle = HandOut(record->title);
    data->lParam = static_cast<LPARAM>(record->lParam);
    for (int i = 0; i < NOTIF_NUM_SOFTKEYS; ++i) {
        data->rgskn[i].pszTitle = HandOut(record->softKeys[i].title);
        data->rgskn[i].skc.wpCmd = static_cast<WPARAM>(record->softKeys[i].command);
        data->rgskn[i].skc.grfFlags = record->softKeys[i].flags;
    }
    data->pszTodaySK = HandOut(record->todayKey);
    data->pszTodayExec = HandOut(record->todayExec);
    return S_OK;
}
