// Wine 8 gives a Windows process no Unix socket, so the session bus is
// reached through gdbus, a Linux program that Wine starts with an argument
// vector: no shell between the bubble's words and the bus.
#include "platform/shell/host/desktop_notices.h"

#include "platform/ce/report.h"
#include "platform/ce/utf8.h"
#include "platform/ce/wine.h"
#include "platform/shell/notice_text.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace kivlode::shell {

namespace {

constexpr char kTimeoutSeconds[] = "10";
// A Linux argument is at most 128 KiB: a larger icon goes without its pixels.
constexpr int kMaxSentIconPixels = 64 * 64;

struct Notice {
    NotificationKey key;
    uint32_t id = 0;
    ULONGLONG expiresAt = 0;  // 0: until closed
};

std::vector<Notice> notices;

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
// per sample, channels, RGBA bytes.
std::string ImageHint(const IconPixels& icon)
{
    if (icon.empty() || icon.width * icon.height > kMaxSentIconPixels)
        return "@a{sv} {}";
    std::string hint = "{'image-data': <(" + std::to_string(icon.width) + ", " + std::to_string(icon.height) + ", " +
                       std::to_string(icon.width * 4) + ", true, 8, 4, [byte ";
    bool first = true;
    for (uint32_t pixel : icon.bgra) {
        for (int shift : {16, 8, 0, 24}) {
            char byte[8];
            std::snprintf(byte, sizeof(byte), first ? "0x%02x" : ", 0x%02x", (pixel >> shift) & 0xFF);
            hint += byte;
            first = false;
        }
    }
    return hint + "])>}";
}

// "(uint32 7,)"
std::optional<uint32_t> NotifiedId(const std::string& output)
{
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
    if (result && result->status == 0)
        return true;
    *why = ServiceWords(result);
    return false;
}

void ShowNotice(const NotificationRecord& record)
{
    const NotificationKey key{record.clsid, record.id};
    auto found = FindNotice(key);
    const uint32_t replaces = found == notices.end() ? 0 : found->id;
    const DWORD durationMs = record.duration * 1000;
    auto result = CallService(
        "Notify", {GVariantString(L"kivLODE"), "uint32 " + std::to_string(replaces), GVariantString(L""),
                   GVariantString(record.title.value_or(L"")), GVariantString(NoticeBody(record.html.value_or(L""))),
                   "@as []", ImageHint(record.icon), "int32 " + std::to_string(durationMs)});
    std::optional<uint32_t> id = result && result->status == 0 ? NotifiedId(result->output) : std::nullopt;
    if (!id) {
        kivlode::ce::ReportProblem(L"shell", L"the desktop's notification service did not take the bubble \"" +
                                                 kivlode::ce::Printable(record.title.value_or(L"")) + L"\": " +
                                                 ServiceWords(result));
        return;
    }
    const ULONGLONG expiresAt = record.duration == 0 ? 0 : GetTickCount64() + durationMs;
    if (found != notices.end()) {
        found->id = *id;
        found->expiresAt = expiresAt;
    } else {
        notices.push_back(Notice{key, *id, expiresAt});
    }
}

std::vector<uint32_t> TakeNoticesWithoutRecord()
{
    std::vector<uint32_t> ids;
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
    return next <= now ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(next - now, 0x7FFFFFFF));
}

bool NoticesShown()
{
    return !notices.empty();
}

}  // namespace kivlode::shell
