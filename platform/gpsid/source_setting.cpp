#include "platform/gpsid/source_setting.h"

#include <windows.h>

#include "platform/ce/environment.h"
#include "platform/ce/report.h"
#include "platform/ce/wine.h"
#include "platform/gpsid/device.h"
#include "platform/gpsid/gpsd/gpsd_decoder.h"

#include <cwchar>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace kivlode::gpsid {
namespace {

const wchar_t kDefault[] = L"gpsd://127.0.0.1:2947";
const wchar_t kRegistryKey[] = L"Software\\kivLODE\\GPS";
const wchar_t kRegistryValue[] = L"Source";

using kivlode::ce::Printable;

constexpr std::size_t kLongestHostName = 253;

// "text", for messages.
std::wstring Quoted(const std::wstring& text)
{
    return L"\"" + Printable(text) + L"\"";
}

// The host has been checked to be ASCII.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// Accepts decimal digits only, so signs, spaces and hex are refused, while leading zeros pass.
// *out is written only on success, which lets callers preload a default.
bool ReadUnsigned(const std::wstring& text, unsigned low, unsigned high, unsigned* out)
{
    // Nine digits give at most 999999999, which fits a 32-bit unsigned, so the loop below cannot
    // overflow before the range check.
    if (text.empty() || text.size() > 9)
        return false;
    unsigned value = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - L'0');
    }
    if (value < low || value > high)
        return false;
    *out = value;
    return true;
}

// Checks the characters before converting, so the signs, exponents, "inf" and "nan" that wcstod
// would take never reach it.
bool ReadRate(const std::wstring& text, double* out)
{
    if (text.empty() || text.size() > 12)
        return false;
    bool point = false;
    for (const wchar_t c : text) {
        if (c == L'.' && !point) {
            point = true;
        } else if (c < L'0' || c > L'9') {
            return false;
        }
    }
    const double value = std::wcstod(text.c_str(), nullptr);
    // A lone "." passes the character loop but converts to 0, and is refused here.
    if (!(value >= 0.01 && value <= 1000))
        return false;
    *out = value;
    return true;
}

bool ParseGpsd(const std::wstring& rest, SourceSetting* s, std::wstring* problem)
{
    std::wstring host;
    std::wstring port;
    if (!rest.empty() && rest[0] == L'[') {  // [IPv6]:port
        const std::size_t close = rest.find(L']');
        if (close == std::wstring::npos) {
            *problem = L"the IPv6 address has no closing ']'";
            return false;
        }
        host = rest.substr(1, close - 1);
        if (close + 1 < rest.size()) {
            if (rest[close + 1] != L':') {
                *problem = L"expected ':' and a port after the IPv6 address";
                return false;
            }
            port = rest.substr(close + 2);
        }
    } else {
        const std::size_t colon = rest.rfind(L':');
        host = rest.substr(0, colon);
        if (colon != std::wstring::npos)
            port = rest.substr(colon + 1);
        if (colon != std::wstring::npos && port.empty()) {
            *problem = L"the port after ':' is missing";
            return false;
        }
    }
    while (!port.empty() && port.back() == L'/')
        port.pop_back();
    if (host.empty()) {
        *problem = L"the gpsd host is missing";
        return false;
    }
    if (host.size() > kLongestHostName) {
        *problem = L"the gpsd host " + Quoted(host) + L" is longer than a host name can be (" +
                   std::to_wstring(kLongestHostName) + L" characters)";
        return false;
    }
    for (const wchar_t c : host) {
        const bool ok = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'.' ||
                        c == L'-' || c == L':' || c == L'_';
        if (!ok) {
            *problem = L"the gpsd host " + Quoted(host) + L" is not a host name or address";
            return false;
        }
    }
    unsigned number = 2947;
    if (!port.empty() && !ReadUnsigned(port, 1, 65535, &number)) {
        *problem = L"the port " + Quoted(port) + L" is not a number from 1 to 65535";
        return false;
    }
    s->host = Narrow(host);
    s->port = number;
    return true;
}

bool ParseSerial(const std::wstring& rest, SourceSetting* s, std::wstring* problem)
{
    const std::size_t comma = rest.find(L',');
    const std::wstring port = rest.substr(0, comma);
    if (port.size() < 4 || _wcsnicmp(port.c_str(), L"COM", 3) != 0 ||
        !ReadUnsigned(port.substr(3), 1, 255, &s->comPort)) {
        *problem = Quoted(port) + L" is not a serial port COM1 to COM255";
        return false;
    }
    if (comma != std::wstring::npos) {
        const std::wstring baud = rest.substr(comma + 1);
        static const unsigned kBauds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
        unsigned value = 0;
        bool known = false;
        if (ReadUnsigned(baud, 1, 921600, &value)) {
            for (const unsigned b : kBauds)
                known |= b == value;
        }
        if (!known) {
            *problem = L"the baud rate " + Quoted(baud) +
                       L" is not one of 1200, 2400, 4800, 9600, 19200, 38400, "
                       L"57600, 115200, 230400, 460800, 921600";
            return false;
        }
        s->baud = value;
    }
    return true;
}

// PATH may hold commas itself; options are taken from the end.
bool ParseFile(const std::wstring& rest, SourceSetting* s, std::wstring* problem)
{
    std::wstring path = rest;
    for (;;) {
        const std::size_t comma = path.rfind(L',');
        if (comma == std::wstring::npos)
            break;
        const std::wstring option = path.substr(comma + 1);
        if (option == L"loop") {
            s->loop = true;
        } else if (option.rfind(L"rate=", 0) == 0) {
            if (!ReadRate(option.substr(5), &s->rate)) {
                *problem = L"the rate " + Quoted(option.substr(5)) + L" is not a number from 0.01 to 1000";
                return false;
            }
        } else {
            break;
        }
        path.erase(comma);
    }
    if (path.empty()) {
        *problem = L"the file path is missing";
        return false;
    }
    s->path = path;
    return true;
}

// A path that is not there may end in an option mistyped: the options are
// taken off its end, and what is left of it is the path. Names it, or "".
std::wstring UnknownFileOption(const std::wstring& path)
{
    const std::size_t comma = path.rfind(L',');
    if (comma == std::wstring::npos)
        return L"";
    const std::wstring tail = path.substr(comma + 1);
    if (tail.empty() || tail.find_first_of(L"/\\") != std::wstring::npos)
        return L"";
    return L"unknown option " + Quoted(tail) + L" (a file takes loop and rate=N), or ";
}

bool FileIsThere(const SourceSetting& setting, std::wstring* problem)
{
    const std::wstring path = kivlode::ce::DosPathOf(setting.path);
    // A device or a pipe may still come, and opening one here would
    // take it from the source.
    if (path.rfind(L"\\\\.\\", 0) == 0 || path.rfind(L"\\\\?\\", 0) == 0)
        return true;
    const std::wstring shown = Printable(setting.path, 160);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            *problem = UnknownFileOption(setting.path) + L"no file " + shown;
            return false;
        }
        // Wine gives no attributes for a Unix FIFO or character device,
        // only this error: a stream, which the source reads as it comes.
        if (error == ERROR_INVALID_PARAMETER)
            return true;
        *problem = L"cannot read the file " + shown + L": " + kivlode::ce::ErrorText(error);
        return false;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        *problem = shown + L" is a folder, not a capture file";
        return false;
    }
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *problem = L"cannot read the file " + shown + L": " + kivlode::ce::ErrorText(GetLastError());
        return false;
    }
    CloseHandle(file);
    return true;
}

bool SerialIsThere(const SourceSetting& setting, std::wstring* problem)
{
    const std::wstring name = L"COM" + std::to_wstring(setting.comPort);
    const std::wstring path = L"\\\\.\\" + name;
    HANDLE port = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port != INVALID_HANDLE_VALUE) {
        CloseHandle(port);
        return true;
    }
    // A port held by another program may be let go.
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
        return true;
    *problem = L"there is no serial port " + name;
    return false;
}

// A gpsd that is not up yet may still come.
bool GpsdIsThere(const SourceSetting&, std::wstring*)
{
    return true;
}

std::wstring GpsdPlace(const SourceSetting& setting)
{
    const std::wstring host(setting.host.begin(), setting.host.end());
    const bool ipv6 = host.find(L':') != std::wstring::npos;
    return L"gpsd at " + (ipv6 ? L"[" + host + L"]" : host) + L":" + std::to_wstring(setting.port);
}

std::wstring SerialPlace(const SourceSetting& setting)
{
    return L"the serial port COM" + std::to_wstring(setting.comPort);
}

std::wstring FilePlace(const SourceSetting& setting)
{
    return L"the capture file " + Printable(setting.path, 160);
}

// Whether what the source sends is rejected: waiting longer under open sky
// will not help, and the cause has said why.
bool SendsRejected(std::wstring_view cause)
{
    return cause.find(L" that are rejected (") != std::wstring_view::npos;
}

const char kNoFixYet[] = "; the receiver has no fix yet (under open sky the first one can take a minute)";

std::string GpsdAdvice(const SourceSetting&, const GPS_SOURCE_STATE& state)
{
    if (state.dwCondition != GPS_SOURCE_DELIVERING) {
        return "; is gpsd running there, with a receiver (gpsd -n /dev/ttyACM0)? To use another gpsd: kivlode config "
               "gps gpsd://HOST:PORT";
    }
    const std::wstring_view cause = state.szCause;
    const std::string_view held = GpsdDecoder::kHeldFixOnly;
    if (cause.find(std::wstring(held.begin(), held.end())) != std::wstring_view::npos)
        return "; has the receiver been unplugged from gpsd since, or is gpsd's clock wrong? (gpspipe -w shows what "
               "gpsd reports)";
    // Any other cause is a position that is no fix, and says why.
    if (SendsRejected(cause) || cause.rfind(L"no position fix from ", 0) != 0)
        return "";
    return kNoFixYet;
}

std::string SerialAdvice(const SourceSetting& setting, const GPS_SOURCE_STATE& state)
{
    if (state.dwCondition == GPS_SOURCE_DELIVERING)
        return SendsRejected(state.szCause) ? "" : kNoFixYet;
    const std::string port = "COM" + std::to_string(setting.comPort);
    const std::string link = "kivlode link " + port + " /dev/ttyUSB0";
    if (state.dwCondition == GPS_SOURCE_UNUSABLE)
        return "; make it the receiver's device with: " + link;
    return "; is the receiver plugged in, and " + port + " its device? " + link + " makes it so";
}

// A capture that is missing or unreadable is said so; there is nothing to
// add to that.
std::string FileAdvice(const SourceSetting&, const GPS_SOURCE_STATE& state)
{
    if (state.dwCondition == GPS_SOURCE_DELIVERING)
        return SendsRejected(state.szCause) ? "" : kNoFixYet;
    return "";
}

// Every kind of source, in the order their settings are tried: what the
// setting starts with and the form it takes, how the rest is read, whether
// the source is there, how messages name it, what reads it, and what a
// person can do while it gives no fix. A new kind is a row here, and also:
// its Kind and its fields in SourceSetting (source_setting.h), its reader
// (a Run...Source in a file of its own, declared in device.h and listed in
// CMakeLists.txt), its line in the README's table of settings, and its
// cases in the tests of the setting, the advice and the reader.
struct SourceKind {
    SourceSetting::Kind kind;
    const wchar_t* prefix;
    const wchar_t* form;
    bool (*parse)(const std::wstring& rest, SourceSetting* setting, std::wstring* problem);
    bool (*isThere)(const SourceSetting& setting, std::wstring* problem);
    std::wstring (*place)(const SourceSetting& setting);
    SourceRunner run;
    std::string (*advice)(const SourceSetting& setting, const GPS_SOURCE_STATE& state);
};

const SourceKind kSourceKinds[] = {
    {.kind = SourceSetting::Kind::Gpsd,
     .prefix = L"gpsd://",
     .form = L"gpsd://HOST:PORT",
     .parse = ParseGpsd,
     .isThere = GpsdIsThere,
     .place = GpsdPlace,
     .run = RunGpsdSource,
     .advice = GpsdAdvice},
    {.kind = SourceSetting::Kind::Serial,
     .prefix = L"serial:",
     .form = L"serial:COMn[,BAUD]",
     .parse = ParseSerial,
     .isThere = SerialIsThere,
     .place = SerialPlace,
     .run = RunSerialSource,
     .advice = SerialAdvice},
    {.kind = SourceSetting::Kind::File,
     .prefix = L"file:",
     .form = L"file:PATH[,loop][,rate=N]",
     .parse = ParseFile,
     .isThere = FileIsThere,
     .place = FilePlace,
     .run = RunFileSource,
     .advice = FileAdvice},
};

const SourceKind& KindOf(const SourceSetting& setting)
{
    for (const SourceKind& kind : kSourceKinds) {
        if (kind.kind == setting.kind)
            return kind;
    }
    return kSourceKinds[0];
}

// "use A, B or C".
std::wstring KnownForms()
{
    std::wstring forms = L"use ";
    const std::size_t count = std::size(kSourceKinds);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            forms += i + 1 == count ? L" or " : L", ";
        forms += kSourceKinds[i].form;
    }
    return forms;
}

}  // namespace

bool ParseSourceSetting(const std::wstring& text, SourceSetting* setting, std::wstring* problem)
{
    // The kind in any case, as a URI's scheme is read.
    for (const SourceKind& kind : kSourceKinds) {
        const std::wstring prefix = kind.prefix;
        if (_wcsnicmp(text.c_str(), prefix.c_str(), prefix.size()) != 0)
            continue;
        SourceSetting s;
        if (!kind.parse(text.substr(prefix.size()), &s, problem))
            return false;
        s.kind = kind.kind;
        *setting = s;
        return true;
    }
    if (_wcsnicmp(text.c_str(), L"gpsd:", 5) == 0) {
        *problem = Quoted(text) + L" is not a GPS source; gpsd needs \"//\" before its host: gpsd://HOST:PORT";
    } else {
        *problem = Quoted(text) + L" is not a GPS source; " + KnownForms();
    }
    return false;
}

std::wstring ReadSourceSettingText(std::wstring* origin)
{
    if (std::optional<std::wstring> value = kivlode::ce::EnvironmentValue(L"KIVLODE_GPS")) {
        *origin = L"KIVLODE_GPS";
        return *value;
    }
    // The first call asks only for the size in bytes. A size of one wchar_t is just the
    // terminator, so an empty registry value falls through to the default.
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kRegistryKey, kRegistryValue, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) ==
            ERROR_SUCCESS &&
        bytes > sizeof(wchar_t)) {
        // Holds one element more than reported. "file:x" is 7 characters with its terminator, 14
        // bytes, so the buffer gets 8 elements. If the value grows beyond that between the two
        // calls, the second one fails and the default is used.
        std::vector<wchar_t> value(bytes / sizeof(wchar_t) + 1);
        bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        if (RegGetValueW(HKEY_LOCAL_MACHINE, kRegistryKey, kRegistryValue, RRF_RT_REG_SZ, nullptr, value.data(),
                         &bytes) == ERROR_SUCCESS) {
            *origin = L"the registry value HKLM\\Software\\kivLODE\\GPS\\Source";
            // Building from the pointer stops at the first null, so the terminator and spare
            // element do not become part of the text.
            return std::wstring(value.data());
        }
    }
    *origin = L"the default";
    return kDefault;
}

bool SourceIsThere(const SourceSetting& setting, std::wstring* problem)
{
    return KindOf(setting).isThere(setting, problem);
}

std::wstring SourcePlace(const SourceSetting& setting)
{
    return KindOf(setting).place(setting);
}

SourceRunner RunnerOf(const SourceSetting& setting)
{
    return KindOf(setting).run;
}

std::string AdviceFor(const SourceSetting& setting, const GPS_SOURCE_STATE& state)
{
    return KindOf(setting).advice(setting, state);
}

}  // namespace kivlode::gpsid
