/*
 * Keeps each notification as a registry key of named values and rebuilds the record from them. The
 * key's path is formatted from the class and the number, and ListRecords parses the same names
 * back into keys. The functions take no lock themselves: a caller makes a StoreLock, checks held()
 * and keeps it over all its calls, because a write is a delete, a create and a series of separate
 * values. Whether the host still has to show a bubble is a value of its own beside the record, so
 * it can be read and cleared without rewriting the rest.
 */
#include "platform/shell/notification_store.h"
#include "platform/ce/ce.h"

#include <cstdio>
#include <cwchar>

namespace kivlode::shell {

namespace {

constexpr DWORD kLockTimeoutMs = 10000;

// The text has 38 characters, which with the terminator fit the 40 of the buffer. ParseClsid
// expects exactly this layout, so the two have to change together.
std::wstring ClsidText(const CLSID& clsid)
{
    wchar_t text[40];
    swprintf(text, 40, L"{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", clsid.Data1, clsid.Data2, clsid.Data3,
             clsid.Data4[0], clsid.Data4[1], clsid.Data4[2], clsid.Data4[3], clsid.Data4[4], clsid.Data4[5],
             clsid.Data4[6], clsid.Data4[7]);
    return text;
}

// There is no overflow check: ParseClsid passes at most 12 digits, 48 bits. Empty text fails, and
// after a failure *value may hold the digits read so far.
bool ParseHex(std::wstring_view text, uint64_t* value)
{
    *value = 0;
    for (wchar_t c : text) {
        int digit = (c >= L'0' && c <= L'9')   ? c - L'0'
                    : (c >= L'a' && c <= L'f') ? c - L'a' + 10
                    : (c >= L'A' && c <= L'F') ? c - L'A' + 10
                                               : -1;
        if (digit < 0)
            return false;
        *value = *value * 16 + static_cast<uint64_t>(digit);
    }
    return !text.empty();
}

std::optional<CLSID> ParseClsid(std::wstring_view text)
{
    // {8-4-4-4-12}
    if (text.size() != 38 || text[0] != L'{' || text[37] != L'}' || text[9] != L'-' || text[14] != L'-' ||
        text[19] != L'-' || text[24] != L'-')
        return std::nullopt;
    uint64_t d1, d2, d3, d4, d5;
    if (!ParseHex(text.substr(1, 8), &d1) || !ParseHex(text.substr(10, 4), &d2) || !ParseHex(text.substr(15, 4), &d3) ||
        !ParseHex(text.substr(20, 4), &d4) || !ParseHex(text.substr(25, 12), &d5))
        return std::nullopt;
    CLSID clsid{static_cast<unsigned long>(d1), static_cast<unsigned short>(d2), static_cast<unsigned short>(d3), {}};
    // The fourth group holds the first two bytes, high byte first: "8A2B" gives 0x8A, then 0x2B.
    // The last group gives the other six in the same order, with shifts from 40 down to 0.
    clsid.Data4[0] = static_cast<unsigned char>(d4 >> 8);
    clsid.Data4[1] = static_cast<unsigned char>(d4);
    for (int i = 0; i < 6; ++i)
        clsid.Data4[2 + i] = static_cast<unsigned char>(d5 >> (8 * (5 - i)));
    return clsid;
}

// Accepts decimal digits alone, with no sign or spaces. The largest id, 4294967295, has ten
// digits, so longer text is refused at once; ten digits cannot overflow the 64-bit sum, and
// 4294967296 is caught by the range check after the loop.
std::optional<DWORD> ParseId(std::wstring_view text)
{
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    uint64_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - L'0');
    }
    if (value > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<DWORD>(value);
}

std::wstring FullPath(const NotificationKey& key)
{
    return std::wstring(kNotificationsKey) + L"\\" + RecordKeyName(key);
}

// Owns one open registry handle and closes it on leaving the scope, so early returns need no
// cleanup. Copying is off because two owners would close the same handle twice.
class Key {
public:
    explicit Key(HKEY key = nullptr) : key_(key) {}
    ~Key()
    {
        if (key_ != nullptr)
            RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY get() const { return key_; }
    // For the open and create calls to fill in. Use it on an empty Key only: a handle already
    // there would be overwritten without being closed.
    HKEY* out() { return &key_; }

private:
    HKEY key_;
};

bool SetDword(HKEY key, LPCWSTR name, DWORD value)
{
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)) ==
           ERROR_SUCCESS;
}

bool SetQword(HKEY key, LPCWSTR name, uint64_t value)
{
    return RegSetValueExW(key, name, 0, REG_QWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)) ==
           ERROR_SUCCESS;
}

// A null string is stored as no value.
bool SetString(HKEY key, LPCWSTR name, const std::optional<std::wstring>& value)
{
    if (!value) {
        LSTATUS status = RegDeleteValueW(key, name);
        // A value that was not there is already in the wanted state, so that counts as success.
        return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
    }
    // The size is in bytes and includes the terminator: "Hi" is three characters, 6 bytes with the
    // 2-byte wchar_t of Windows.
    auto bytes = static_cast<DWORD>((value->size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value->c_str()), bytes) == ERROR_SUCCESS;
}

// The fallback also stands in for a value of another type, which the type filter refuses.
DWORD GetDword(HKEY key, LPCWSTR name, DWORD fallback = 0)
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return fallback;
    return value;
}

uint64_t GetQword(HKEY key, LPCWSTR name)
{
    uint64_t value = 0;
    DWORD size = sizeof(value);
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_QWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return 0;
    return value;
}

// Asks for the size first, then reads into a buffer of that size. A missing value gives no string
// while an empty one gives an empty string, which keeps the difference that SetString stores.
std::optional<std::wstring> GetString(HKEY key, LPCWSTR name)
{
    DWORD size = 0;
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, text.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    // The buffer is longer than the text, so it is cut at the first null character.
    text.resize(wcslen(text.c_str()));
    return text;
}

// Gives empty pixels unless the sides and the pixel data agree, so a caller gets a whole icon or
// none.
IconPixels GetIcon(HKEY key)
{
    IconPixels icon;
    int width = static_cast<int>(GetDword(key, L"IconWidth"));
    int height = static_cast<int>(GetDword(key, L"IconHeight"));
    // Checked before the allocation, which this limits to 256 x 256 pixels, 262144 bytes. A stored
    // DWORD above 0x7FFFFFFF turns negative in the cast and is refused here too.
    if (width <= 0 || height <= 0 || width > kMaxIconSide || height > kMaxIconSide)
        return icon;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    auto size = static_cast<DWORD>(pixels.size() * sizeof(uint32_t));
    DWORD expected = size;
    // The call lowers size to the bytes it really read, so data that is too short shows up as a
    // mismatch: a 16 x 16 icon has to give 1024.
    if (RegGetValueW(key, nullptr, L"IconPixels", RRF_RT_REG_BINARY, nullptr, pixels.data(), &size) != ERROR_SUCCESS ||
        size != expected)
        return icon;
    icon.width = width;
    icon.height = height;
    icon.bgra = std::move(pixels);
    return icon;
}

// Value names by soft key index, shared by WriteRecord and ReadRecord. If NOTIF_NUM_SOFTKEYS
// grows, each table needs a name for the new key, else its entry is a null pointer.
const wchar_t* const kSoftKeyTitle[NOTIF_NUM_SOFTKEYS] = {L"SoftKey1", L"SoftKey2"};
const wchar_t* const kSoftKeyCommand[NOTIF_NUM_SOFTKEYS] = {L"SoftKey1Command", L"SoftKey2Command"};
const wchar_t* const kSoftKeyFlags[NOTIF_NUM_SOFTKEYS] = {L"SoftKey1Flags", L"SoftKey2Flags"};

}  // namespace

// The id is written in decimal, as ParseId reads it. The backslash makes two levels of keys, the
// class above its ids, which is what ListRecords walks.
std::wstring RecordKeyName(const NotificationKey& key)
{
    return ClsidText(key.clsid) + L"\\" + std::to_wstring(key.id);
}

// Waits up to ten seconds for the other holders. A failure or timeout is not thrown but leaves
// held() false, so callers have to check it before they touch the records.
StoreLock::StoreLock()
{
    mutex_ = CreateMutexCE(nullptr, FALSE, kStoreLockName);
    if (mutex_ == nullptr)
        return;
    // An owner that died mid-change leaves the lock abandoned, not held.
    DWORD wait = WaitForSingleObject(mutex_, kLockTimeoutMs);
    held_ = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
}

// A mutex can be released only by the thread that acquired it, so a StoreLock has to be destroyed
// on the thread that made it.
StoreLock::~StoreLock()
{
    if (held_)
        ReleaseMutex(mutex_);
    if (mutex_ != nullptr)
        CloseHandle(mutex_);
}

bool WriteRecord(const NotificationRecord& record, bool pending)
{
    NotificationKey id{record.clsid, record.id};
    std::wstring path = FullPath(id);
    // The old key goes first, because optional values such as the icon or the place are not
    // written when absent and would otherwise survive from the previous record. A failure further
    // down therefore does not bring the old record back.
    LSTATUS cleared = RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
    if (cleared != ERROR_SUCCESS && cleared != ERROR_FILE_NOT_FOUND)
        return false;
    Key key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.out(), nullptr) !=
        ERROR_SUCCESS)
        return false;
    HKEY k = key.get();
    // The chain stops at the first failed value, and ok then skips all the steps that follow up to
    // the cleanup.
    bool ok = SetString(k, L"Title", record.title) && SetString(k, L"HTML", record.html) &&
              SetDword(k, L"Priority", record.priority) && SetDword(k, L"Duration", record.duration) &&
              SetDword(k, L"Flags", record.flags) && SetQword(k, L"Sink", record.sink) &&
              SetQword(k, L"LParam", record.lParam) && SetString(k, L"TodayKey", record.todayKey) &&
              SetString(k, L"TodayExec", record.todayExec);
    for (int i = 0; i < NOTIF_NUM_SOFTKEYS && ok; ++i) {
        ok = SetString(k, kSoftKeyTitle[i], record.softKeys[i].title) &&
             SetQword(k, kSoftKeyCommand[i], record.softKeys[i].command) &&
             SetDword(k, kSoftKeyFlags[i], record.softKeys[i].flags);
    }
    // Nothing is stored for an empty icon; GetIcon reads the missing width as 0 and returns empty
    // pixels.
    if (ok && !record.icon.empty()) {
        ok = SetDword(k, L"IconWidth", static_cast<DWORD>(record.icon.width)) &&
             SetDword(k, L"IconHeight", static_cast<DWORD>(record.icon.height)) &&
             RegSetValueExW(k, L"IconPixels", 0, REG_BINARY, reinterpret_cast<const BYTE*>(record.icon.bgra.data()),
                            static_cast<DWORD>(record.icon.bgra.size() * sizeof(uint32_t))) == ERROR_SUCCESS;
    }
    if (ok && record.desktop.urgent)
        ok = SetDword(k, L"DesktopUrgent", 1);
    if (ok && record.desktop.hasPlace) {
        // Latitude first, then longitude, as 16 raw bytes. ReadRecord relies on this order and
        // size.
        const double place[2] = {record.desktop.latitude, record.desktop.longitude};
        ok = RegSetValueExW(k, L"DesktopPlace", 0, REG_BINARY, reinterpret_cast<const BYTE*>(place), sizeof(place)) ==
             ERROR_SUCCESS;
    }
    // Written last: a record is shown only once it is complete.
    ok = ok && SetDword(k, L"Pending", pending ? 1 : 0);
    if (!ok)
        RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
    return ok;
}

// Only a key that cannot be opened gives no record; single values that are missing fall back to
// defaults. Class and id come from the argument, as they are stored only in the key's name, and
// the pending state is left to IsPending.
std::optional<NotificationRecord> ReadRecord(const NotificationKey& id)
{
    Key key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, FullPath(id).c_str(), 0, KEY_READ, key.out()) != ERROR_SUCCESS)
        return std::nullopt;
    HKEY k = key.get();
    NotificationRecord record;
    record.clsid = id.clsid;
    record.id = id.id;
    record.priority = GetDword(k, L"Priority", SHNP_INFORM);
    record.duration = GetDword(k, L"Duration");
    record.flags = GetDword(k, L"Flags");
    record.sink = GetQword(k, L"Sink");
    record.lParam = GetQword(k, L"LParam");
    record.title = GetString(k, L"Title");
    record.html = GetString(k, L"HTML");
    record.todayKey = GetString(k, L"TodayKey");
    record.todayExec = GetString(k, L"TodayExec");
    for (int i = 0; i < NOTIF_NUM_SOFTKEYS; ++i) {
        record.softKeys[i].title = GetString(k, kSoftKeyTitle[i]);
        record.softKeys[i].command = GetQword(k, kSoftKeyCommand[i]);
        record.softKeys[i].flags = GetDword(k, kSoftKeyFlags[i]);
    }
    record.icon = GetIcon(k);
    record.desktop.urgent = GetDword(k, L"DesktopUrgent") == 1;
    double place[2] = {};
    DWORD type = REG_NONE;
    DWORD size = sizeof(place);
    // The type and the exact size are checked as well, so a value of another shape counts as no
    // place and the coordinates keep their defaults.
    record.desktop.hasPlace =
        RegQueryValueExW(k, L"DesktopPlace", nullptr, &type, reinterpret_cast<BYTE*>(place), &size) == ERROR_SUCCESS &&
        type == REG_BINARY && size == sizeof(place);
    if (record.desktop.hasPlace) {
        record.desktop.latitude = place[0];
        record.desktop.longitude = place[1];
    }
    return record;
}

// Tells only that the key can be opened, without looking at its values.
bool RecordExists(const NotificationKey& id)
{
    Key key;
    return RegOpenKeyExW(HKEY_CURRENT_USER, FullPath(id).c_str(), 0, KEY_READ, key.out()) == ERROR_SUCCESS;
}

// The result is that of the record alone and is false when there was none; whether the class key
// could be removed does not count.
bool DeleteRecord(const NotificationKey& id)
{
    bool deleted = RegDeleteTreeW(HKEY_CURRENT_USER, FullPath(id).c_str()) == ERROR_SUCCESS;
    // A class key with no notifications left goes too (one with some is
    // refused).
    std::wstring classPath = std::wstring(kNotificationsKey) + L"\\" + ClsidText(id.clsid);
    RegDeleteKeyW(HKEY_CURRENT_USER, classPath.c_str());
    return deleted;
}

// Walks the class keys and, below each, the id keys. The list is complete before it is returned,
// so a caller can delete records while going through it without shifting the indexes of a running
// enumeration.
std::vector<NotificationKey> ListRecords()
{
    std::vector<NotificationKey> keys;
    Key root;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kNotificationsKey, 0, KEY_READ, root.out()) != ERROR_SUCCESS)
        return keys;
    wchar_t className[64];
    for (DWORD i = 0;; ++i) {
        // The call replaces the buffer size with the length of the name, so it is set anew on
        // every turn.
        DWORD length = 64;
        LSTATUS status = RegEnumKeyExW(root.get(), i, className, &length, nullptr, nullptr, nullptr, nullptr);
        // A name too long for the buffer cannot be a 38-character class id, so it is passed over.
        // Any other failure, the normal end of the keys included, stops the loop.
        if (status == ERROR_MORE_DATA)
            continue;
        if (status != ERROR_SUCCESS)
            break;
        std::optional<CLSID> clsid = ParseClsid(className);
        Key classKey;
        // Keys with other names are skipped without ending the listing.
        if (!clsid || RegOpenKeyExW(root.get(), className, 0, KEY_READ, classKey.out()) != ERROR_SUCCESS)
            continue;
        wchar_t idName[32];
        for (DWORD j = 0;; ++j) {
            DWORD idLength = 32;
            LSTATUS idStatus = RegEnumKeyExW(classKey.get(), j, idName, &idLength, nullptr, nullptr, nullptr, nullptr);
            if (idStatus == ERROR_MORE_DATA)
                continue;
            if (idStatus != ERROR_SUCCESS)
                break;
            if (std::optional<DWORD> id = ParseId(idName))
                keys.push_back(NotificationKey{*clsid, *id});
        }
    }
    return keys;
}

// False for a missing record, and also for one without the value, such as a record whose writing
// was cut short before its last step.
bool IsPending(const NotificationKey& id)
{
    Key key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, FullPath(id).c_str(), 0, KEY_READ, key.out()) != ERROR_SUCCESS)
        return false;
    return GetDword(key.get(), L"Pending") != 0;
}

// Opens the key but does not create it, so clearing a record that has been deleted does not bring
// back an empty one.
void ClearPending(const NotificationKey& id)
{
    Key key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, FullPath(id).c_str(), 0, KEY_SET_VALUE, key.out()) == ERROR_SUCCESS)
        SetDword(key.get(), L"Pending", 0);
}

}  // namespace kivlode::shell
