// Wine 8 gives a Windows process no Unix socket, so the session bus is
// reached through Linux programs that Wine starts with an argument vector
// (gdbus for the calls, dbus-monitor for the service's signals): no shell
// between the bubble's words and the bus.
#include "platform/shell/host/desktop_notices.h"

#include "platform/ce/environment.h"
#include "platform/ce/report.h"
#include "platform/ce/utf8.h"
#include "platform/ce/wine.h"
#include "platform/shell/host/soft_key_press.h"
#include "platform/shell/notice_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

namespace kivlode::shell {

namespace {

// Bounds each gdbus call's wait for a reply; the host's thread waits along with it and handles
// nothing else meanwhile.
constexpr char kTimeoutSeconds[] = "10";
// A Linux argument is at most 128 KiB: a larger icon goes without its pixels.
constexpr int kMaxSentIconPixels = 64 * 64;

// Ties a record's key to the id the service gave its notification: the key finds it when the
// record changes, the id when a signal arrives.
struct Notice {
    NotificationKey key;
    uint32_t id = 0;
    ULONGLONG expiresAt = 0;  // 0: until closed
};

// Touched by the host's thread alone, so it has no lock; the listening thread passes its news
// through heard instead.
std::vector<Notice> notices;
// Set by DesktopServiceAnswers and taken back by ListenToService when listening fails, so both
// must run before the first ShowNotice. While false, notifications are sent without actions, since
// no press would be heard.
bool serviceActions = false;

// The soft keys' action keys: the first is the one a click invokes.
const char* const kActionKeys[NOTIF_NUM_SOFTKEYS] = {"default", "2"};

// The installed desktop entry (kivlode.desktop), which names the program
// on the desktop.
constexpr wchar_t kDesktopEntry[] = L"kivlode";
// The service's urgency "critical".
constexpr int kUrgencyCritical = 2;

// A bubble that tells of a recorded place: its actions, each a Linux
// program the host starts.
enum class PlaceAction { Guidance, Map, Undo };
struct PlaceActionKey {
    const char* key;
    const wchar_t* label;
    PlaceAction action;
};
// "default" is also the first of kActionKeys, so a plain click means guidance for a place and the
// first soft key otherwise; HandleServiceSignals tells them apart by the record.
const PlaceActionKey kPlaceActions[] = {
    {"default", L"Open kivLODE", PlaceAction::Guidance},
    {"map", L"Open map", PlaceAction::Map},
    {"undo", L"Undo", PlaceAction::Undo},
};

// What the listening thread heard, for the host's thread.
struct ServiceSignal {
    bool action = false;  // ActionInvoked, else NotificationClosed
    uint32_t id = 0;
    std::string key;  // the action's
};

// Guards heard, the one queue that the listening thread fills and the host's thread empties.
std::mutex heardLock;
std::vector<ServiceSignal> heard;
HANDLE heardEvent = nullptr;

// Runs gdbus to its end and gives its output and status, or nothing when it could not be started.
// Each argument is one argv entry in GVariant text form, such as "uint32 7", so strings must come
// through GVariantString.
std::optional<kivlode::ce::LinuxProgramResult> CallService(const char* method, std::vector<std::string> arguments)
{
    std::vector<std::string> argv = {"gdbus",
                                     "call",
                                     "--session",
                                     "--timeout",
                                     kTimeoutSeconds,
                                     "--dest",
                                     "org.freedesktop.Notifications",
                                     "--object-path",
                                     "/org/freedesktop/Notifications",
                                     "--method",
                                     std::string("org.freedesktop.Notifications.") + method};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return kivlode::ce::RunLinuxProgram(argv);
}

std::wstring ServiceWords(const std::optional<kivlode::ce::LinuxProgramResult>& result)
{
    if (!result)
        return L"gdbus could not be started";
    std::wstring words = kivlode::ce::FromUtf8(result->output);
    while (!words.empty() && (words.back() == L'\n' || words.back() == L' '))
        words.pop_back();
    if (words.empty())
        return L"gdbus ended with status " + std::to_wstring(result->status);
    return kivlode::ce::Printable(words, 240);
}

// The icon as the image-data hint: width, height, row stride, alpha, bits
// per sample, channels, RGBA bytes. Empty when it goes without.
std::string ImageHint(const IconPixels& icon)
{
    // Each byte takes up to six characters (", 0xff"), so 4096 pixels of four bytes make 98304
    // characters, which leaves room under the argument limit for the other hints.
    if (icon.empty() || icon.width * icon.height > kMaxSentIconPixels)
        return "";
    std::string hint = "'image-data': <(" + std::to_string(icon.width) + ", " + std::to_string(icon.height) + ", " +
                       std::to_string(icon.width * 4) + ", true, 8, 4, [byte ";
    bool first = true;
    for (uint32_t pixel : icon.bgra) {
        // Takes red, green, blue, then alpha out of the pixel: 0x80112233 is written as 0x11,
        // 0x22, 0x33, 0x80. Only the very first byte goes without the leading comma.
        for (int shift : {16, 8, 0, 24}) {
            char byte[8];
            std::snprintf(byte, sizeof(byte), first ? "0x%02x" : ", 0x%02x", (pixel >> shift) & 0xFF);
            hint += byte;
            first = false;
        }
    }
    return hint + "])>";
}

std::string Hints(const NotificationRecord& record)
{
    std::string hints = "{'desktop-entry': <" + GVariantString(kDesktopEntry) + ">";
    if (record.desktop.urgent)
        hints += ", 'urgency': <byte " + std::to_string(kUrgencyCritical) + ">";
    if (const std::string image = ImageHint(record.icon); !image.empty())
        hints += ", " + image;
    return hints + "}";
}

// A place whose map link the numbers alone make.
bool OffersPlace(const NotificationRecord& record)
{
    const DesktopOffer& offer = record.desktop;
    return offer.hasPlace && std::isfinite(offer.latitude) && std::isfinite(offer.longitude) &&
           std::fabs(offer.latitude) <= 90 && std::fabs(offer.longitude) <= 180;
}

// Builds a flat array of alternating keys and labels, as Notify expects. A soft key without a
// title is left out, but the other keeps its own action key, so a lone second soft key is still
// "2".
std::string Actions(const NotificationRecord& record)
{
    std::string actions;
    const auto add = [&](const char* key, const std::wstring& label) {
        actions +=
            (actions.empty() ? "[" : ", ") + GVariantString(kivlode::ce::FromUtf8(key)) + ", " + GVariantString(label);
    };
    // A place's three actions take the place of the soft keys' titles; they are not added to them.
    if (serviceActions && OffersPlace(record)) {
        for (const PlaceActionKey& place : kPlaceActions)
            add(place.key, place.label);
    } else {
        for (int i = 0; i < NOTIF_NUM_SOFTKEYS && serviceActions; ++i) {
            if (record.softKeys[i].title)
                add(kActionKeys[i], *record.softKeys[i].title);
        }
    }
    // An empty array has no element from which its type could be inferred, so it is written with
    // the type in front.
    return actions.empty() ? "@as []" : actions + "]";
}

// The launcher that started the program (KIVLODE_LAUNCHER), else the
// installed one on PATH.
std::string Launcher()
{
    // A variable that is set but empty counts as not set.
    const std::optional<std::wstring> set = kivlode::ce::EnvironmentValue(L"KIVLODE_LAUNCHER");
    return set && !set->empty() ? kivlode::ce::Utf8(*set) : "kivlode";
}

std::string MapLink(double latitude, double longitude)
{
    char link[128];
    // Within the ranges OffersPlace admits, a latitude takes at most 10 characters (-90.000000)
    // and a longitude 11, each written twice, so the link fits the buffer.
    std::snprintf(link, sizeof(link), "https://www.openstreetmap.org/?mlat=%.6f&mlon=%.6f#map=17/%.6f/%.6f", latitude,
                  longitude, latitude, longitude);
    return link;
}

// Starts the action's program, said in the log when it cannot be started.
void TakePlaceAction(PlaceAction action, const DesktopOffer& place)
{
    std::vector<std::string> argv;
    switch (action) {
    case PlaceAction::Guidance:
        argv = {Launcher()};
        break;
    case PlaceAction::Map:
        argv = {"xdg-open", MapLink(place.latitude, place.longitude)};
        break;
    case PlaceAction::Undo:
        argv = {Launcher(), "undo"};
        break;
    }
    if (!kivlode::ce::LaunchLinuxProgram(argv))
        kivlode::ce::ReportProblem(L"shell", L"the notification's action could not start " +
                                                 kivlode::ce::Printable(kivlode::ce::FromUtf8(argv[0])));
}

// dbus-monitor's signals of the service, each a line
// "signal ... member=ActionInvoked" and its arguments, one a line:
// "   uint32 7" and "   string "default"" (NotificationClosed: a second uint32).
void HearSignals(int output)
{
    // Holds what has been read but not yet ended by a newline, since a read may stop in the middle
    // of a line; an empty read ends the loop and with it the thread.
    std::string pending;
    std::optional<ServiceSignal> current;
    std::vector<std::string> arguments;
    for (std::string more; !(more = kivlode::ce::ReadLinuxProgramOutput(output)).empty();) {
        pending += more;
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            const std::string line = pending.substr(0, end);
            if (line.rfind("signal ", 0) == 0) {
                // A new header drops a half-read signal, so that its arguments cannot be taken for
                // the next one's. Other members leave current empty, and their argument lines are
                // skipped.
                current.reset();
                arguments.clear();
                if (line.find("member=ActionInvoked") != std::string::npos)
                    current = ServiceSignal{true, 0, {}};
                else if (line.find("member=NotificationClosed") != std::string::npos)
                    current = ServiceSignal{false, 0, {}};
                continue;
            }
            if (!current || line.rfind("   ", 0) != 0)
                continue;
            arguments.push_back(line.substr(3));
            // Both signals carry two arguments and are judged once the second is in. For a close
            // only the id is read; an action also needs a key that is not empty.
            if (arguments.size() < 2)
                continue;
            unsigned long id = 0;
            char key[64] = "";
            if (std::sscanf(arguments[0].c_str(), "uint32 %lu", &id) == 1 &&
                (!current->action || std::sscanf(arguments[1].c_str(), "string \"%63[^\"]\"", key) == 1)) {
                current->id = static_cast<uint32_t>(id);
                current->key = key;
                std::lock_guard guard(heardLock);
                heard.push_back(*current);
                // The event resets itself at each wake, so several signals may share one wake;
                // HandleServiceSignals therefore takes the whole queue.
                SetEvent(heardEvent);
            }
            current.reset();
        }
    }
}

// "(uint32 7,)"
std::optional<uint32_t> NotifiedId(const std::string& output)
{
    // Id 0 is refused because Notify uses it for "replaces nothing": kept in a Notice, it would
    // make the next update a second notification.
    unsigned long id = 0;
    if (std::sscanf(output.c_str(), " (uint32 %lu,)", &id) != 1 || id == 0)
        return std::nullopt;
    return static_cast<uint32_t>(id);
}

auto FindNotice(const NotificationKey& key)
{
    return std::find_if(notices.begin(), notices.end(), [&](const Notice& notice) { return notice.key == key; });
}

}  // namespace

bool DesktopServiceAnswers(std::wstring* why)
{
    auto result = CallService("GetCapabilities", {});
    if (result && result->status == 0) {
        // The quotes are part of the search, so that a longer name such as 'action-icons' does not
        // count as support for actions.
        serviceActions = result->output.find("'actions'") != std::string::npos;
        return true;
    }
    *why = ServiceWords(result);
    return false;
}

void ShowNotice(const NotificationRecord& record)
{
    const NotificationKey key{record.clsid, record.id};
    auto found = FindNotice(key);
    // The known id makes the service update that notification in place; 0 asks for a new one.
    // found stays valid across the call, because only this thread changes notices.
    const uint32_t replaces = found == notices.end() ? 0 : found->id;
    const DWORD durationMs = record.duration * 1000;
    auto result = CallService(
        "Notify", {GVariantString(L"kivLODE"), "uint32 " + std::to_string(replaces), GVariantString(L""),
                   GVariantString(record.title.value_or(L"")), GVariantString(NoticeBody(record.html.value_or(L""))),
                   Actions(record), Hints(record), "int32 " + std::to_string(durationMs)});
    std::optional<uint32_t> id = result && result->status == 0 ? NotifiedId(result->output) : std::nullopt;
    // A notice already in the list keeps its old id and expiry when its update fails.
    if (!id) {
        kivlode::ce::ReportProblem(L"shell", L"the desktop's notification service did not take the bubble \"" +
                                                 kivlode::ce::Printable(record.title.value_or(L"")) + L"\": " +
                                                 ServiceWords(result));
        return;
    }
    // Counted from the end of the call: a duration of 5 sends 5000 and expires 5000 ms from now. A
    // duration of 0 sends 0, which tells the service never to expire it.
    const ULONGLONG expiresAt = record.duration == 0 ? 0 : GetTickCount64() + durationMs;
    if (found != notices.end()) {
        found->id = *id;
        found->expiresAt = expiresAt;
    } else {
        notices.push_back(Notice{key, *id, expiresAt});
    }
}

HANDLE ListenToService()
{
    if (!serviceActions)
        return nullptr;
    // The service tells of actions and closes to the connection that made
    // the notification, and gdbus's is gone: a monitor hears them all.
    const int output = kivlode::ce::StartLinuxProgram(
        {"dbus-monitor", "--session", "type='signal',interface='org.freedesktop.Notifications'"});
    // Made before the thread starts, because HearSignals sets it for the first signal it hears.
    heardEvent = output < 0 ? nullptr : CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (heardEvent == nullptr) {
        kivlode::ce::ReportProblem(L"shell",
                                   L"cannot listen to the desktop's notification service (dbus-monitor), "
                                   L"so the notifications offer no soft keys");
        serviceActions = false;
        return nullptr;
    }
    auto hear = [](void* output) -> DWORD {
        HearSignals(static_cast<int>(reinterpret_cast<INT_PTR>(output)));
        return 0;
    };
    // Closing the handle does not stop the thread, which reads on until the monitor's output ends.
    HANDLE thread = CreateThread(nullptr, 0, hear, reinterpret_cast<void*>(static_cast<INT_PTR>(output)), 0, nullptr);
    if (thread != nullptr)
        CloseHandle(thread);
    return heardEvent;
}

void HandleServiceSignals()
{
    std::vector<ServiceSignal> taken;
    {
        // Taking the queue in one swap keeps the lock short, so the listener is not held up while
        // actions start programs or call the service.
        std::lock_guard guard(heardLock);
        taken.swap(heard);
    }
    for (const ServiceSignal& signal : taken) {
        auto byId = [&](const Notice& notice) { return notice.id == signal.id; };
        auto found = std::find_if(notices.begin(), notices.end(), byId);
        // The monitor also hears signals about other programs' notifications, and closes of
        // notices already forgotten here.
        if (found == notices.end())
            continue;
        // A close forgets only the notice; the record stays in the store.
        if (!signal.action) {
            notices.erase(found);
            continue;
        }
        // Read afresh, since the record may have changed or gone since it was shown. The store
        // lock is let go before PressSoftKey, which takes it itself.
        std::optional<NotificationRecord> record;
        {
            StoreLock lock;
            if (lock.held())
                record = ReadRecord(found->key);
        }
        if (!record)
            continue;
        // A place's action, then what its first soft key does.
        auto key = std::find(std::begin(kActionKeys), std::end(kActionKeys), signal.key);
        if (OffersPlace(*record)) {
            const auto place = std::find_if(std::begin(kPlaceActions), std::end(kPlaceActions),
                                            [&](const PlaceActionKey& p) { return signal.key == p.key; });
            if (place == std::end(kPlaceActions))
                continue;
            TakePlaceAction(place->action, record->desktop);
            // "map" and "undo" are not in kActionKeys, so without this the test below would skip
            // the press; every place action presses soft key 0.
            key = std::begin(kActionKeys);
        }
        if (key == std::end(kActionKeys))
            continue;
        if (PressSoftKey(*record, static_cast<int>(key - std::begin(kActionKeys))) == AfterPress::Stay)
            continue;
        // Hide and Dismiss both end the notification. The notice is forgotten first, so a close
        // signal that follows finds nothing to do.
        notices.erase(std::find_if(notices.begin(), notices.end(), byId));
        CloseNotices({signal.id});
    }
}

std::vector<uint32_t> TakeNoticesWithoutRecord()
{
    std::vector<uint32_t> ids;
    // Runs backwards, so that an erase moves only entries already looked at.
    for (size_t i = notices.size(); i-- > 0;) {
        std::optional<NotificationRecord> record = ReadRecord(notices[i].key);
        if (record && record->priority != SHNP_ICONIC)
            continue;
        ids.push_back(notices[i].id);
        notices.erase(notices.begin() + static_cast<ptrdiff_t>(i));
    }
    return ids;
}

void CloseNotices(const std::vector<uint32_t>& ids)
{
    for (uint32_t id : ids)
        CallService("CloseNotification", {"uint32 " + std::to_string(id)});
}

void ForgetExpiredNotices()
{
    const ULONGLONG now = GetTickCount64();
    // Without this an expired notice whose close was not heard would keep NoticesShown true and
    // the host running.
    notices.erase(std::remove_if(notices.begin(), notices.end(),
                                 [now](const Notice& n) { return n.expiresAt != 0 && n.expiresAt <= now; }),
                  notices.end());
}

DWORD UntilNextNoticeExpiry()
{
    const ULONGLONG now = GetTickCount64();
    ULONGLONG next = 0;
    for (const Notice& notice : notices) {
        if (notice.expiresAt != 0 && (next == 0 || notice.expiresAt < next))
            next = notice.expiresAt;
    }
    if (next == 0)
        return INFINITE;
    // With expiries at 5000 and 8000 and the clock at 3000 this gives 2000. The cap keeps a long
    // wait from reaching INFINITE; waking early does no harm, as the host's loop asks again.
    return next <= now ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(next - now, 0x7FFFFFFF));
}

bool NoticesShown()
{
    return !notices.empty();
}

}  // namespace kivlode::shell
