// Where the driver takes positions from: the setting KIVLODE_GPS (process
// environment), else the registry value Source under
// HKEY_LOCAL_MACHINE\Software\kivLODE\GPS, else gpsd on this machine.
#pragma once

#include <string>

namespace kivlode::gpsid {

struct Device;
struct SourceRun;
using SourceRunner = SourceRun (*)(Device& device);

// The kinds of source are one table, in source_setting.cpp: a new kind is
// a row there (and its Kind here).
struct SourceSetting {
    enum class Kind { Gpsd, Serial, File } kind = Kind::Gpsd;
    std::string host = "127.0.0.1";  // gpsd
    unsigned port = 2947;
    unsigned comPort = 0;  // serial: COMn
    unsigned baud = 4800;
    std::wstring path;  // file
    bool loop = false;
    double rate = 1;  // file: times the capture's own pace
};

// Parses one setting text. On failure, *problem says what is wrong with it.
bool ParseSourceSetting(const std::wstring& text, SourceSetting* setting, std::wstring* problem);

// Whether the source a setting names is there to be used: the capture file
// exists and can be read, the serial port exists. On failure, *problem
// says what is missing. A gpsd that is not up yet may still come, and so
// passes.
bool SourceIsThere(const SourceSetting& setting, std::wstring* problem);

// The setting in force and where it came from ("KIVLODE_GPS", the registry
// value, or the default), for messages.
std::wstring ReadSourceSettingText(std::wstring* origin);

// The source in words, for messages: "gpsd at 127.0.0.1:2947", "the serial
// port COM3", "the capture file /home/me/walk.nmea" (the path as written).
std::wstring SourcePlace(const SourceSetting& setting);

// What reads the setting's kind of source: RunGpsdSource, ...
SourceRunner RunnerOf(const SourceSetting& setting);

}  // namespace kivlode::gpsid
