// Where the driver takes positions from: the setting KIVLODE_GPS (process
// environment), else the registry value Source under
// HKEY_LOCAL_MACHINE\Software\kivLODE\GPS, else gpsd on this machine.
#pragma once

#include <string>

namespace gpsid {

struct SourceSetting {
    enum class Kind { Gpsd, Serial, File } kind = Kind::Gpsd;
    std::string host = "127.0.0.1";  // gpsd
    unsigned port = 2947;
    unsigned comPort = 0;            // serial: COMn
    unsigned baud = 4800;
    std::wstring path;               // file
    bool loop = false;
    double rate = 1;                 // file: times the capture's own pace
};

// Parses one setting text. On failure, *problem says what is wrong with it.
bool ParseSourceSetting(const std::wstring& text, SourceSetting* setting, std::string* problem);

// The setting in force and where it came from ("KIVLODE_GPS", the registry
// value, or the default), for messages.
std::wstring ReadSourceSettingText(std::string* origin);

// The text with anything but printable ASCII as '?', for messages.
std::string Printable(const std::wstring& text);

// Wine maps the Linux file system to a drive; a Linux path works too.
std::wstring WindowsPath(const std::wstring& path);

}  // namespace gpsid
