/*
 * Turns KIVLODE_BUBBLE into a place, ignoring case; BubbleSetting passes over an unusable value in
 * silence, and CheckBubbleSetting, using the same parser, is what reports it.
 */
#include "platform/shell/bubble_setting.h"

#include "platform/ce/environment.h"
#include "platform/ce/report.h"

#include <windows.h>

#include <mutex>
#include <optional>
#include <string>

namespace kivlode::shell {

namespace {

// None: unset or unusable.
std::optional<BubblePlace> ReadSetting(std::optional<std::wstring>* value)
{
    *value = kivlode::ce::EnvironmentValue(L"KIVLODE_BUBBLE");
    if (!*value)
        return std::nullopt;
    if (_wcsicmp((*value)->c_str(), L"desktop") == 0)
        return BubblePlace::Desktop;
    if (_wcsicmp((*value)->c_str(), L"device") == 0)
        return BubblePlace::Device;
    return std::nullopt;
}

}  // namespace

BubblePlace BubbleSetting()
{
    std::optional<std::wstring> value;
    return ReadSetting(&value).value_or(BubblePlace::Default);
}

void CheckBubbleSetting()
{
    static std::once_flag checked;
    // The one check is spent on the first call even when nothing is wrong.
    std::call_once(checked, [] {
        std::optional<std::wstring> value;
        // The raw text tells the two empty results apart: unset leaves value empty and is fine, an
        // unknown word leaves it filled and is reported.
        if (ReadSetting(&value) || !value)
            return;
        kivlode::ce::ReportProblem(L"shell", L"KIVLODE_BUBBLE=\"" + kivlode::ce::Printable(*value) +
                                                 L"\" is not a place for bubbles (desktop or device); using the "
                                                 L"desktop's notification service where one answers, else the "
                                                 L"device screen");
    });
}

}  // namespace kivlode::shell
