// The save-location bubble stays on the screen for its duration, over the
// menu bar of whatever test runs next: a case that posts it holds one of
// these, which takes it down before the case lets go of the display.
#pragma once

#include <gtest/gtest.h>

#include "platform/shell/shell.h"
#include "saverun/save_location_run.h"
#include "tests/support/window_input.h"

namespace kivlode_test {

struct BubbleTakenDownAtEnd {
    ~BubbleTakenDownAtEnd()
    {
        SHNotificationRemove(&SAVE_LOCATION_BUBBLE_CLASS, SAVE_LOCATION_BUBBLE_ID);
        EXPECT_TRUE(PumpUntilNoneShown(L"kivLODE.NotificationBubble", 10000));
    }
};

}  // namespace kivlode_test
