// KIVLODE_BUBBLE: where the bubbles are shown, on the device screen or by
// the desktop's notification service.
#pragma once

namespace kivlode::shell {

enum class BubblePlace {
    Default,  // the desktop's service where one answers, else the device screen
    Desktop,  // the desktop's notification service
    Device,   // the device screen
};

// Unset, or a value that is neither desktop nor device, is Default.
BubblePlace BubbleSetting();

// Reports an unusable value, once per process.
void CheckBubbleSetting();

}  // namespace kivlode::shell
