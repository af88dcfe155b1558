// Where the driver takes positions from: the setting KIVLODE_GPS (process
// environment), else the registry value Source under
// HKEY_LOCAL_MACHINE\Software\kivLODE\GPS, else gpsd on this machine.
#pragma once

#include <string>

#include "platform/gpsid/gpsid_source_state.h"

namespace kivlode::gpsid {

struct Device;
struct SourceRun;
using SourceRunner = SourceRun (*)(Device& device);

// The kinds of source are one table, in source_setting.cpp; its comment
// lists what else a new kind needs.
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

// What a person can do while the source gives no fix, in the words of the
// launcher's commands: "; " and the advice, or "".
std::string AdviceFor(const SourceSetting& setting, const GPS_SOURCE_STATE& state);

}  // namespace kivlode::gpsid
