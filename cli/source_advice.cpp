#include "cli/source_advice.h"

#include <string_view>

#include "platform/ce/environment.h"
#include "platform/gpsid/gpsd/gpsd_report.h"
#include "platform/gpsid/source_setting.h"

std::string SourceAdvice(const std::wstring& settingText, const GPS_SOURCE_STATE& state)
{
    if (!kivlode::ce::EnvironmentValue(L"KIVLODE_COMMAND"))
        return "";
    kivlode::gpsid::SourceSetting setting;
    std::wstring problem;
    if (!kivlode::gpsid::ParseSourceSetting(settingText, &setting, &problem))
        return "";
    using Kind = kivlode::gpsid::SourceSetting::Kind;
    if (state.dwCondition == GPS_SOURCE_DELIVERING) {
        const std::wstring_view cause = state.szCause;
        const std::string_view held = kivlode::gpsid::GpsdDecoder::kHeldFixOnly;
        if (setting.kind == Kind::Gpsd && cause.find(std::wstring(held.begin(), held.end())) != std::wstring_view::npos)
            return "; has the receiver been unplugged from gpsd since, or is gpsd's clock wrong? (gpspipe -w shows "
                   "what gpsd reports)";
        // What the source sends is rejected, or is a position that is no
        // fix: waiting longer under open sky will not help, and the cause
        // has said why.
        if (cause.find(L" that are rejected (") != std::wstring_view::npos)
            return "";
        if (setting.kind == Kind::Gpsd && cause.rfind(L"no position fix from ", 0) != 0)
            return "";
        return "; the receiver has no fix yet (under open sky the first one can take a minute)";
    }
    if (setting.kind == Kind::Gpsd) {
        return "; is gpsd running there, with a receiver (gpsd -n /dev/ttyACM0)? To use another gpsd: kivlode config "
               "gps gpsd://HOST:PORT";
    }
    if (setting.kind == Kind::Serial) {
        const std::string port = "COM" + std::to_string(setting.comPort);
        const std::string link = "kivlode link " + port + " /dev/ttyUSB0";
        if (state.dwCondition == GPS_SOURCE_UNUSABLE)
            return "; make it the receiver's device with: " + link;
        return "; is the receiver plugged in, and " + port + " its device? " + link + " makes it so";
    }
    return "";
}
