/*
 * Checks two things about a parking limit. Three readers take the different outputs that show a
 * place and must reduce them to one identical record string, so that records can be compared as
 * text. ParkingLimitText and ParkingLimitIn must then carry a limit to file text and back: text
 * that is cut or damaged gives no limit, while a timers name of the wrong form is dropped and the
 * rest kept.
 */
#include "launcher/parking_limit.h"

#include <gtest/gtest.h>

namespace kivlode::launcher {
namespace {

TEST(ParkingLimit, EachWordsOutputNamesTheSameRecord)
{
    // The common form has whole seconds of UTC and six decimals. The JSON below has seven, and
    // 151.2152969 must be rounded to 151.215297, not cut to 151.215296.
    const std::string record = "2027-01-03 18:00:07 -33.856784 151.215297";
    EXPECT_EQ(RecordOfRecordLine("recorded   2027-01-03 18:00:07 UTC  -33.856784°  151.215297°\n"), record);
    EXPECT_EQ(RecordOfPlaceText("recorded   2027-01-03 18:00:07 UTC\nlocal      2027-01-03 19:00:07 (UTC+01:00)\n"
                                "ago        12 s\nlatitude   -33.856784°\nlongitude  151.215297°\ngeo        geo:x\n"),
              record);
    EXPECT_EQ(RecordOfPlaceJson(R"({"latitude":-33.8567841,"longitude":151.2152969,"utc":"2027-01-03T18:00:07Z"})"),
              record);
    // What names no record whole names none.
    for (const std::string json :
         {"", "{", "[]", R"({"utc":"2027-01-03T18:00:07Z","latitude":1})", R"({"utc":7,"latitude":1,"longitude":2})",
          R"({"utc":"2027-01-03 18:00:07","latitude":1,"longitude":2})"})
        EXPECT_EQ(RecordOfPlaceJson(json), "") << json;
    // An error message, or a place text that lacks its longitude, gives an empty string rather
    // than part of a record.
    EXPECT_EQ(RecordOfRecordLine("kivlode-cli record: no GPS fix came within 60 s\n"), "");
    EXPECT_EQ(RecordOfPlaceText("recorded   2027-01-03 18:00:07 UTC\nlatitude   -33.856784°\n"), "");
}

TEST(ParkingLimit, FileHoldsItWholeOrNotAtAll)
{
    // The reminder time is 600 s before the limit, and the empty last field means no timers.
    const ParkingLimit limit{"2027-01-03 18:00:07 47.250000 8.500000", 1799004607, 1799004007, 4242, ""};
    const std::optional<ParkingLimit> read = ParkingLimitIn(ParkingLimitText(limit));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->record, limit.record);
    EXPECT_EQ(read->limit_utc, limit.limit_utc);
    EXPECT_EQ(read->remind_utc, limit.remind_utc);
    EXPECT_EQ(read->reminder, limit.reminder);

    // A limit whose waiting process could not be started is kept all the same.
    ParkingLimit unreminded = limit;
    unreminded.reminder = 0;
    ASSERT_TRUE(ParkingLimitIn(ParkingLimitText(unreminded)));
    EXPECT_EQ(ParkingLimitIn(ParkingLimitText(unreminded))->reminder, 0);

    const std::string text = ParkingLimitText(limit);
    // Drops the reminder's key and whatever follows it, like a file whose end was lost.
    const std::string cut = text.substr(0, text.rfind("KIVLODE_LIMIT_REMINDER"));
    std::string bad_number = text;
    // Keeps the length but puts a letter among the digits. A reader that stopped at the first
    // non-digit would take 17990 as the time.
    bad_number.replace(bad_number.find("1799004607"), 10, "17990x4607");
    for (const std::string& damaged : {std::string(), cut, bad_number})
        EXPECT_FALSE(ParkingLimitIn(damaged)) << damaged;
}

TEST(ParkingLimit, OnlyTimersOfItsOwnAreNamed)
{
    // A timers name counts only as kivlode-limit- and 16 lower-case hex digits, with nothing after
    // them. The edited names below break this by another name, 15 digits, capitals, a suffix and a
    // second word.
    ParkingLimit timed{"2027-01-03 18:00:07 47.250000 8.500000", 1799004607, 1799004007, 0,
                       "kivlode-limit-00c0ffee12345678"};
    EXPECT_EQ(ParkingLimitIn(ParkingLimitText(timed))->timers, timed.timers);
    // A file of before the timers, or edited by hand, names none.
    const std::string older = ParkingLimitText(ParkingLimit{timed.record, timed.limit_utc, timed.remind_utc, 77, ""});
    // Empty timers write no line at all, so this text has the same form as an older file.
    EXPECT_EQ(older.find("TIMERS"), std::string::npos);
    EXPECT_EQ(ParkingLimitIn(older)->reminder, 77);
    for (const std::string edited :
         {"default.target", "kivlode-limit-00c0ffee1234567", "kivlode-limit-00C0FFEE12345678",
          "kivlode-limit-00c0ffee12345678.timer", "kivlode-limit-00c0ffee12345678 x"}) {
        timed.timers = edited;
        const std::optional<ParkingLimit> read = ParkingLimitIn(ParkingLimitText(timed));
        // The limit itself must still be read; only the name is given up.
        ASSERT_TRUE(read) << edited;
        EXPECT_EQ(read->timers, "") << edited;
    }
}

}  // namespace
}  // namespace kivlode::launcher
