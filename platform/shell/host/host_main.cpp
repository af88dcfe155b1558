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
#include "platform/shell/phone_frame.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace kivlode::shell;

std::vector<std::unique_ptr<Bubble>> bubbles;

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
// lock, so that a slow one never holds up a poster. False when the lock
// could not be had.
bool RescanDesktop()
{
    std::vector<uint32_t> gone;
    std::vector<NotificationRecord> pending;
    {
        StoreLock lock;
        if (!lock.held())
            return false;
        gone = TakeNoticesWithoutRecord();
        pending = TakePending();
    }
    CloseNotices(gone);
    for (const NotificationRecord& record : pending)
        ShowNotice(record);
    return true;
}

void CloseExpiredBubbles()
{
    ULONGLONG now = GetTickCount64();
    bubbles.erase(
        std::remove_if(bubbles.begin(), bubbles.end(),
                       [now](const auto& bubble) { return bubble->expiresAt() != 0 && bubble->expiresAt() <= now; }),
        bubbles.end());
}

DWORD UntilNextBubbleExpiry()
{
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

void DispatchMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Under the store lock, so that a poster sees this host or none. nullptr,
// with the exit code in *exitCode, when this process is not to be the host.
HANDLE BecomeHost(int* exitCode)
{
    StoreLock lock;
    if (!lock.held()) {
        *exitCode = 1;
        return nullptr;
    }
    HANDLE hostMutex = CreateMutexCE(nullptr, TRUE, kHostMutexName);
    if (hostMutex == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
        if (hostMutex != nullptr)
            CloseHandle(hostMutex);
        *exitCode = 0;  // another host has it
        return nullptr;
    }
    return hostMutex;
}

void StopBeingHost(HANDLE hostMutex)
{
    ReleaseMutex(hostMutex);
    CloseHandle(hostMutex);
}

void FollowScreen()
{
    for (const auto& bubble : bubbles)
        bubble->FollowScreen();
}

// Shows the bubbles on the device screen until none is left; the exit code.
// They go where the screen goes: a frame of another process tells of its
// moves through the screen's event.
int RunOnDevice(HANDLE changed, HANDLE hostMutex)
{
    {
        StoreLock lock;
        if (!lock.held())
            return 1;
        // Without a display the records are all there is; they stay pending
        // for a host that can show them.
        if (!CanShowWindows()) {
            StopBeingHost(hostMutex);
            return 0;
        }
        Rescan();
    }
    // A frame that moved since the bubbles were made has left it set.
    HANDLE events[2] = {changed, CreateEventCE(nullptr, FALSE, FALSE, kScreenChangedEventName)};
    const DWORD eventCount = events[1] == nullptr ? 1 : 2;
    for (;;) {
        if (bubbles.empty()) {
            // Ending is decided under the lock: a poster that takes it next
            // sees no host and starts one.
            StoreLock lock;
            if (lock.held())
                Rescan();
            if (bubbles.empty()) {
                StopBeingHost(hostMutex);
                if (events[1] != nullptr)
                    CloseHandle(events[1]);
                return 0;
            }
        }
        const DWORD woke =
            MsgWaitForMultipleObjectsEx(eventCount, events, UntilNextBubbleExpiry(), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke == WAIT_OBJECT_0) {
            StoreLock lock;
            if (lock.held())
                Rescan();
        } else if (woke == WAIT_OBJECT_0 + 1) {
            FollowScreen();
        }
        DispatchMessages();
        CloseExpiredBubbles();
    }
}

// Hands the notifications to the desktop's service until it shows none;
// the exit code.
int RunOnDesktop(HANDLE changed, HANDLE hostMutex)
{
    HANDLE events[2] = {changed, ListenToService()};
    const DWORD eventCount = events[1] == nullptr ? 1 : 2;
    if (!RescanDesktop())
        return 1;
    for (;;) {
        if (!NoticesShown()) {
            // Ending is decided under the lock, as on the device.
            std::vector<NotificationRecord> pending;
            {
                StoreLock lock;
                if (lock.held())
                    pending = TakePending();
                if (!NoticesShown() && pending.empty()) {
                    StopBeingHost(hostMutex);
                    return 0;
                }
            }
            for (const NotificationRecord& record : pending)
                ShowNotice(record);
        }
        const DWORD woke =
            MsgWaitForMultipleObjectsEx(eventCount, events, UntilNextNoticeExpiry(), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke == WAIT_OBJECT_0 + 1)
            HandleServiceSignals();
        else if (woke == WAIT_OBJECT_0)
            RescanDesktop();
        DispatchMessages();
        ForgetExpiredNotices();
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    kivlode::ce::ReleaseInheritedUnixDescriptors();
    HANDLE changed = CreateEventCE(nullptr, FALSE, FALSE, kChangedEventName);
    if (changed == nullptr)
        return 1;
    int exitCode = 0;
    HANDLE hostMutex = BecomeHost(&exitCode);
    if (hostMutex == nullptr)
        return exitCode;
    // Outside the lock: asking the service takes a Linux program's run. A
    // poster meanwhile sees this host and leaves its record pending for it.
    exitCode = ChooseDesktop() ? RunOnDesktop(changed, hostMutex) : RunOnDevice(changed, hostMutex);
    CloseHandle(changed);
    return exitCode;
}
