/*
 * Prints the GPS source setting and where it comes from, one line each, and adds a third line with
 * the cause and any advice when the source is unusable. Only that condition gives a failing exit
 * code; any other returns 0.
 */
#include "cli/commands.h"

#include "cli/console_output.h"
#include "cli/source_advice.h"
#include "platform/ce/report.h"
#include "platform/ce/utf8.h"
#include "platform/gpsid/gpsid_source_state.h"
#include "platform/gpsid/source_setting.h"

int RunSourceCommand()
{
    std::wstring origin;
    const std::wstring settingText = kivlode::gpsid::ReadSourceSettingText(&origin);
    GPS_SOURCE_STATE source{};
    source.dwSize = sizeof source;
    GPSGetSourceState(&source);
    std::string lines =
        kivlode::ce::Utf8(kivlode::ce::Printable(settingText, 1024)) + "\n" + kivlode::ce::Utf8(origin) + "\n";
    if (source.dwCondition != GPS_SOURCE_UNUSABLE) {
        PrintOut(lines);
        return 0;
    }
    PrintOut(lines + kivlode::ce::Utf8(source.szCause) + SourceAdvice(settingText, source) + "\n");
    return EXIT_UNUSABLE_SETTING;
}
