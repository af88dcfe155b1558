// Notification records in the registry, where every process can reach them:
// HKEY_CURRENT_USER\Software\kivLODE\Shell\Notifications\{clsid}\<id>.
#pragma once

#include "platform/shell/icon_pixels.h"
#include "platform/shell/shell.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kivlode::shell {

constexpr wchar_t kNotificationsKey[] = L"Software\\kivLODE\\Shell\\Notifications";
// Named kernel objects shared by the posting processes and the host.
constexpr wchar_t kStoreLockName[] = L"kivLODE.Shell.Notifications.Lock";
constexpr wchar_t kChangedEventName[] = L"kivLODE.Shell.Notifications.Changed";
constexpr wchar_t kHostMutexName[] = L"kivLODE.Shell.NotificationHost";

struct SoftKeyRecord {
    std::optional<std::wstring> title;
    uint64_t command = 0;
    DWORD flags = 0;
    friend bool operator==(const SoftKeyRecord&, const SoftKeyRecord&) = default;
};

// What the desktop's notification service makes of a bubble beyond the
// phone's record (OfferOnDesktop, desktop_offer.h); the device screen shows
// none of it.
struct DesktopOffer {
    bool urgent = false;  // an error: the service's urgency critical
    bool hasPlace = false;
    double latitude = 0;   // the place the bubble tells of: Open map, Undo,
    double longitude = 0;  // and a click opens the guidance window
    friend bool operator==(const DesktopOffer&, const DesktopOffer&) = default;
};

struct NotificationRecord {
    CLSID clsid{};
    DWORD id = 0;
    DWORD priority = SHNP_INFORM;
    DWORD duration = 0;  // seconds
    DWORD flags = 0;
    uint64_t sink = 0;  // HWND
    uint64_t lParam = 0;
    std::optional<std::wstring> title;
    std::optional<std::wstring> html;
    std::optional<std::wstring> todayKey;
    std::optional<std::wstring> todayExec;
    SoftKeyRecord softKeys[NOTIF_NUM_SOFTKEYS];
    IconPixels icon;
    DesktopOffer desktop;
};

struct NotificationKey {
    CLSID clsid{};
    DWORD id = 0;
    friend bool operator==(const NotificationKey& a, const NotificationKey& b)
    {
        return IsEqualGUID(a.clsid, b.clsid) && a.id == b.id;
    }
};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}\<id>" below kNotificationsKey.
std::wstring RecordKeyName(const NotificationKey& key);

// Serialises every change and every read of the records across processes.
class StoreLock {
public:
    StoreLock();
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    bool held() const { return held_; }

private:
    HANDLE mutex_ = nullptr;
    bool held_ = false;
};

// All of these expect the lock to be held.
// Replaces the whole record; pending asks the host to show its bubble.
bool WriteRecord(const NotificationRecord& record, bool pending);
std::optional<NotificationRecord> ReadRecord(const NotificationKey& key);
bool RecordExists(const NotificationKey& key);
bool DeleteRecord(const NotificationKey& key);
std::vector<NotificationKey> ListRecords();
bool IsPending(const NotificationKey& key);
void ClearPending(const NotificationKey& key);

}  // namespace kivlode::shell
