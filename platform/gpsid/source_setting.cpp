#include "platform/gpsid/source_setting.h"

#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

namespace gpsid {
namespace {

const wchar_t kDefault[] = L"gpsd://127.0.0.1:2947";
const wchar_t kRegistryKey[] = L"Software\\kivLODE\\GPS";
const wchar_t kRegistryValue[] = L"Source";

// "text", for messages.
std::string Quoted(const std::wstring& text)
{
    std::string quoted = "\"";
    quoted += Printable(text);
    quoted += '"';
    return quoted;
}

bool ReadUnsigned(const std::wstring& text, unsigned low, unsigned high, unsigned* out)
{
    if (text.empty() || text.size() > 9) return false;
    unsigned value = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        value = value * 10 + static_cast<unsigned>(c - L'0');
    }
    if (value < low || value > high) return false;
    *out = value;
    return true;
}

bool ReadRate(const std::wstring& text, double* out)
{
    if (text.empty() || text.size() > 12) return false;
    bool point = false;
    for (const wchar_t c : text) {
        if (c == L'.' && !point) {
            point = true;
        } else if (c < L'0' || c > L'9') {
            return false;
        }
    }
    const double value = std::wcstod(text.c_str(), nullptr);
    if (!(value >= 0.01 && value <= 1000)) return false;
    *out = value;
    return true;
}

bool ParseGpsd(const std::wstring& rest, SourceSetting* s, std::string* problem)
{
    std::wstring host;
    std::wstring port;
    if (!rest.empty() && rest[0] == L'[') {  // [IPv6]:port
        const std::size_t close = rest.find(L']');
        if (close == std::wstring::npos) {
            *problem = "the IPv6 address has no closing ']'";
            return false;
        }
        host = rest.substr(1, close - 1);
        if (close + 1 < rest.size()) {
            if (rest[close + 1] != L':') {
                *problem = "expected ':' and a port after the IPv6 address";
                return false;
            }
            port = rest.substr(close + 2);
        }
    } else {
        const std::size_t colon = rest.rfind(L':');
        host = rest.substr(0, colon);
        if (colon != std::wstring::npos) port = rest.substr(colon + 1);
        if (colon != std::wstring::npos && port.empty()) {
            *problem = "the port after ':' is missing";
            return false;
        }
    }
    while (!port.empty() && port.back() == L'/') port.pop_back();
    if (host.empty()) {
        *problem = "the gpsd host is missing";
        return false;
    }
    for (const wchar_t c : host) {
        const bool ok = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                        c == L'.' || c == L'-' || c == L':' || c == L'_';
        if (!ok) {
            *problem = "the gpsd host \"" + Printable(host) + "\" is not a host name or address";
            return false;
        }
    }
    unsigned number = 2947;
    if (!port.empty() && !ReadUnsigned(port, 1, 65535, &number)) {
        *problem = "the port \"" + Printable(port) + "\" is not a number from 1 to 65535";
        return false;
    }
    s->kind = SourceSetting::Kind::Gpsd;
    s->host = Printable(host);
    s->port = number;
    return true;
}

bool ParseSerial(const std::wstring& rest, SourceSetting* s, std::string* problem)
{
    const std::size_t comma = rest.find(L',');
    const std::wstring port = rest.substr(0, comma);
    if (port.size() < 4 || _wcsnicmp(port.c_str(), L"COM", 3) != 0 ||
        !ReadUnsigned(port.substr(3), 1, 255, &s->comPort)) {
        *problem = Quoted(port) + " is not a serial port COM1 to COM255";
        return false;
    }
    if (comma != std::wstring::npos) {
        const std::wstring baud = rest.substr(comma + 1);
        static const unsigned kBauds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
        unsigned value = 0;
        bool known = false;
        if (ReadUnsigned(baud, 1, 921600, &value)) {
            for (const unsigned b : kBauds) known |= b == value;
        }
        if (!known) {
            *problem = "the baud rate \"" + Printable(baud) + "\" is not one of 1200, 2400, 4800, 9600, 19200, 38400, "
                       "57600, 115200, 230400, 460800, 921600";
            return false;
        }
        s->baud = value;
    }
    s->kind = SourceSetting::Kind::Serial;
    return true;
}

// PATH may hold commas itself; options are taken from the end.
bool ParseFile(const std::wstring& rest, SourceSetting* s, std::string* problem)
{
    std::wstring path = rest;
    for (;;) {
        const std::size_t comma = path.rfind(L',');
        if (comma == std::wstring::npos) break;
        const std::wstring option = path.substr(comma + 1);
        if (option == L"loop") {
            s->loop = true;
        } else if (option.rfind(L"rate=", 0) == 0) {
            if (!ReadRate(option.substr(5), &s->rate)) {
                *problem = "the rate \"" + Printable(option.substr(5)) + "\" is not a number from 0.01 to 1000";
                return false;
            }
        } else {
            break;
        }
        path.erase(comma);
    }
    if (path.empty()) {
        *problem = "the file path is missing";
        return false;
    }
    s->kind = SourceSetting::Kind::File;
    s->path = path;
    return true;
}

}  // namespace

std::string Printable(const std::wstring& text)
{
    std::string out;
    for (const wchar_t c : text) out.push_back(c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?');
    return out;
}

bool ParseSourceSetting(const std::wstring& text, SourceSetting* setting, std::string* problem)
{
    SourceSetting s;
    bool ok = false;
    if (text.rfind(L"gpsd://", 0) == 0) {
        ok = ParseGpsd(text.substr(7), &s, problem);
    } else if (text.rfind(L"serial:", 0) == 0) {
        ok = ParseSerial(text.substr(7), &s, problem);
    } else if (text.rfind(L"file:", 0) == 0) {
        ok = ParseFile(text.substr(5), &s, problem);
    } else {
        *problem = Quoted(text) + " is not a GPS source; use gpsd://HOST:PORT, serial:COMn[,BAUD] or file:PATH[,loop][,rate=N]";
    }
    if (ok) *setting = s;
    return ok;
}

std::wstring ReadSourceSettingText(std::string* origin)
{
    const DWORD needed = GetEnvironmentVariableW(L"KIVLODE_GPS", nullptr, 0);
    if (needed > 1) {
        std::vector<wchar_t> value(needed);
        const DWORD length = GetEnvironmentVariableW(L"KIVLODE_GPS", value.data(), needed);
        if (length > 0 && length < needed) {
            *origin = "KIVLODE_GPS";
            return std::wstring(value.data(), length);
        }
    }
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kRegistryKey, kRegistryValue, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) ==
            ERROR_SUCCESS &&
        bytes > sizeof(wchar_t)) {
        std::vector<wchar_t> value(bytes / sizeof(wchar_t) + 1);
        bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        if (RegGetValueW(HKEY_LOCAL_MACHINE, kRegistryKey, kRegistryValue, RRF_RT_REG_SZ, nullptr, value.data(),
                         &bytes) == ERROR_SUCCESS) {
            *origin = "the registry value HKLM\\Software\\kivLODE\\GPS\\Source";
            return std::wstring(value.data());
        }
    }
    *origin = "the default";
    return kDefault;
}

std::wstring WindowsPath(const std::wstring& path)
{
    if (path.empty() || path[0] != L'/') return path;
    using ToDos = wchar_t* (*)(const char*);
    const auto toDos = reinterpret_cast<ToDos>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    if (!toDos) return path;
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string unixPath(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, unixPath.data(), bytes, nullptr, nullptr);
    wchar_t* dos = toDos(unixPath.c_str());
    if (!dos) return path;
    std::wstring result(dos);
    HeapFree(GetProcessHeap(), 0, dos);
    return result;
}

}  // namespace gpsid
