// The notification host: owns the bubbles of every process's notifications,
// so that a bubble stays up after the process that posted it has ended.
// Started on demand by the shell layer; ends when it shows nothing. It
// draws the bubbles on the device screen, or hands them to the desktop's
// notification service, as KIVLODE_BUBBLE says.
#include "platform/ce/ce.h"
#include "platform/ce/report.h"
#include "platform/ce/wine.h"
#include "platform/shell/bubble_setting.h"
#include "platform/shell/host/bubble.h"
#include "platform/shell/host/desktop_notices.h"
#include "platform/shell/host/soft_key_press.h"
#include "platform/shell/notification_store.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace kivlode::shell;

std::vector<std::unique_ptr<Bubble>> bubbles;
bool onDesktop = false;  // the desktop's notification service shows them

auto FindBubble(const NotificationKey& key)
{
    return std::find_if(bubbles.begin(), bubbles.end(), [&](const auto& bubble) {
        return NotificationKey{bubble->record().clsid, bubble->record().id} == key;
    });
}

void Close(Bubble* bubble)
{
    bubbles.erase(
        std::remove_if(bubbles.begin(), bubbles.end(), [bubble](const auto& shown) { return shown.get() == bubble; }),
        bubbles.end());
}

void SoftKeyPressed(Bubble* bubble, UINT command)
{
    if (command == kHideCommand) {
        Close(bubble);
        return;
    }
    if (command < 1 || command > NOTIF_NUM_SOFTKEYS)
        return;
    if (PressSoftKey(bubble->record(), static_cast<int>(command) - 1) != AfterPress::Stay)
        Close(bubble);
}

// With the store lock held: the records that wait for a bubble; they wait
// no longer.
std::vector<NotificationRecord> TakePending()
{
    std::vector<NotificationRecord> records;
    for (const NotificationKey& key : ListRecords()) {
        if (!IsPending(key))
            continue;
        std::optional<NotificationRecord> record = ReadRecord(key);
        ClearPending(key);
        if (record && record->priority != SHNP_ICONIC)
            records.push_back(std::move(*record));
    }
    return records;
}

// With the store lock held: brings the bubbles in line with the records.
void Rescan()
{
    for (size_t i = bubbles.size(); i-- > 0;) {
        const NotificationRecord& shown = bubbles[i]->record();
        std::optional<NotificationRecord> record = ReadRecord(NotificationKey{shown.clsid, shown.id});
        if (!record || record->priority == SHNP_ICONIC)
            bubbles.erase(bubbles.begin() + static_cast<ptrdiff_t>(i));
    }
    for (const NotificationRecord& record : TakePending()) {
        auto found = FindBubble(NotificationKey{record.clsid, record.id});
        if (found != bubbles.end()) {
            (*found)->Show(record);
            // The newest is the last.
            std::rotate(found, found + 1, bubbles.end());
        } else if (auto bubble = Bubble::Create(record, SoftKeyPressed)) {
            bubbles.push_back(std::move(bubble));
        }
    }
}

// The same for the desktop's notices; the service is called without the
// lock, so that a slow one never holds up a poster.
void RescanDesktop()
{
    std::vector<uint32_t> gone;
    std::vector<NotificationRecord> pending;
    {
        StoreLock lock;
        if (!lock.held())
            return;
        gone = TakeNoticesWithoutRecord();
        pending = TakePending();
    }
    CloseNotices(gone);
    for (const NotificationRecord& record : pending)
        ShowNotice(record);
}

void CloseExpired()
{
    if (onDesktop) {
        ForgetExpiredNotices();
        return;
    }
    ULONGLONG now = GetTickCount64();
    bubbles.erase(
        std::remove_if(bubbles.begin(), bubbles.end(),
                       [now](const auto& bubble) { return bubble->expiresAt() != 0 && bubble->expiresAt() <= now; }),
        bubbles.end());
}

DWORD UntilNextExpiry()
{
    if (onDesktop)
        return UntilNextNoticeExpiry();
    ULONGLONG now = GetTickCount64();
    ULONGLONG next = 0;
    for (const auto& bubble : bubbles) {
        if (bubble->expiresAt() != 0 && (next == 0 || bubble->expiresAt() < next))
            next = bubble->expiresAt();
    }
    if (next == 0)
        return INFINITE;
    return next <= now ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(next - now, 0x7FFFFFFF));
}

// A window can be made: there is a display.
bool CanShowWindows()
{
    HWND probe =
        CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (probe == nullptr)
        return false;
    DestroyWindow(probe);
    return true;
}

bool Showing()
{
    return onDesktop ? NoticesShown() : !bubbles.empty();
}

// The desktop's service where the setting allows it and one answers.
bool ChooseDesktop()
{
    const BubblePlace place = BubbleSetting();
    if (place == BubblePlace::Device)
        return false;
    std::wstring why;
    if (DesktopServiceAnswers(&why))
        return true;
    if (place == BubblePlace::Desktop)
        kivlode::ce::ReportProblem(L"shell",
                                   L"KIVLODE_BUBBLE is desktop, but no notification service answers on "
                                   L"the session bus (" +
                                       why + L"); the bubbles are shown on the device screen");
    return false;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    kivlode::ce::ReleaseInheritedUnixDescriptors();
    HANDLE changed = CreateEventCE(nullptr, FALSE, FALSE, kChangedEventName);
    if (changed == nullptr)
        return 1;
    HANDLE hostMutex = nullptr;
    {
        StoreLock lock;
        if (!lock.held())
            return 1;
        hostMutex = CreateMutexCE(nullptr, TRUE, kHostMutexName);
        if (hostMutex == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
            if (hostMutex != nullptr)
                CloseHandle(hostMutex);
            return 0;  // another host has it
        }
    }
    // Outside the lock: asking the service takes a Linux program's run. A
    // poster meanwhile sees this host and leaves its record pending for it.
    onDesktop = ChooseDesktop();
    HANDLE events[2] = {changed, onDesktop ? ListenToService() : nullptr};
    const DWORD eventCount = events[1] == nullptr ? 1 : 2;
    {
        StoreLock lock;
        if (!lock.held())
            return 1;
        // Without a display the records are all there is; they stay pending
        // for a host that can show them.
        if (!onDesktop && !CanShowWindows()) {
            ReleaseMutex(hostMutex);
            CloseHandle(hostMutex);
            return 0;
        }
        if (!onDesktop)
            Rescan();
    }
    if (onDesktop)
        RescanDesktop();

    for (;;) {
        if (!Showing()) {
            // Ending is decided under the lock: a poster that takes it next
            // sees no host and starts one.
            std::vector<NotificationRecord> pending;
            {
                StoreLock lock;
                if (lock.held() && onDesktop)
                    pending = TakePending();
                else if (lock.held())
                    Rescan();
                if (!Showing() && pending.empty()) {
                    ReleaseMutex(hostMutex);
                    CloseHandle(hostMutex);
                    break;
                }
            }
            for (const NotificationRecord& record : pending)
                ShowNotice(record);
        }
        DWORD woke =
            MsgWaitForMultipleObjectsEx(eventCount, events, UntilNextExpiry(), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke == WAIT_OBJECT_0 + 1) {
            HandleServiceSignals();
        } else if (woke == WAIT_OBJECT_0 && onDesktop) {
            RescanDesktop();
        } else if (woke == WAIT_OBJECT_0) {
            StoreLock lock;
            if (lock.held())
                Rescan();
        }
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        CloseExpired();
    }
    CloseHandle(changed);
    return 0;
}
