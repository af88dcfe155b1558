/*
 * Checks that SpanText writes seconds in their two largest units: 183600 is 2 × 86400 + 3 × 3600,
 * so 2 d 3 h.
 */
#include "limit/span_text.h"

#include <gtest/gtest.h>

namespace kivlode::limit {
namespace {

TEST(SpanText, TwoLargestUnits)
{
    const struct {
        long seconds;
        std::string text;
    } cases[] = {{12, "12 s"}, {250, "4 min 10 s"}, {4800, "1 h 20 min"}, {183600, "2 d 3 h"}, {0, "0 s"}};
    for (const auto& c : cases)
        EXPECT_EQ(SpanText(c.seconds), c.text);
}

}  // namespace
}  // namespace kivlode::limit
