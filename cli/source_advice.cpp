/*
 * Gives advice only when KIVLODE_COMMAND is in the environment and the setting text parses;
 * otherwise the result is empty, so callers can append it unconditionally.
 */
#include "cli/source_advice.h"

#include "platform/ce/environment.h"
#include "platform/gpsid/source_setting.h"

std::string SourceAdvice(const std::wstring& settingText, const GPS_SOURCE_STATE& state)
{
    if (!kivlode::ce::EnvironmentValue(L"KIVLODE_COMMAND"))
        return "";
    kivlode::gpsid::SourceSetting setting;
    std::wstring problem;
    if (!kivlode::gpsid::ParseSourceSetting(settingText, &setting, &problem))
        return "";
    return kivlode::gpsid::AdviceFor(setting, state);
}
