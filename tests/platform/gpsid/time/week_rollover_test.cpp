/*
 * Checks how a GPS date that lies whole eras of 1024 weeks (7168 days) too early is moved near a
 * reference day. The tables hold ISO dates; Day turns them into day numbers for the library and
 * Iso turns results back, so a failure prints dates. The tests follow the chain backwards:
 * ResolveWeekRollover with a given reference, RolloverReferenceDay which picks one from clock and
 * build, and BuildDay which supplies the build's date.
 */
#include "platform/gpsid/time/week_rollover.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/gpsid/time/civil_date.h"

namespace {

using kivlode::gpsid::CivilFromDays;
using kivlode::gpsid::DaysFromCivil;

int64_t Day(const char* iso)
{
    int year = 0, month = 0, day = 0;
    std::sscanf(iso, "%d-%d-%d", &year, &month, &day);
    return DaysFromCivil(year, month, day);
}

std::string Iso(int64_t days)
{
    int year = 0, month = 0, day = 0;
    CivilFromDays(days, &year, &month, &day);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

// A fix up to half an era, 3584 days, behind the reference is kept. 2017-03-12 is exactly 3584
// days before 2027-01-03 and stays; the day before it is 3585 away and moves on 7168 days to
// 2036-10-25.
TEST(WeekRolloverTest, MovesWholeErasBehindTheReference)
{
    struct Case {
        const char* what;
        const char* fix;
        const char* reference;
        const char* stored;
    } cases[] = {
        {"a receiver one era behind", "2007-05-20", "2027-01-03", "2027-01-03"},
        {"two eras behind", "1987-10-04", "2027-01-03", "2027-01-03"},
        {"a right receiver", "2027-01-03", "2027-01-03", "2027-01-03"},
        {"a right receiver on a clock a day slow", "2027-01-04", "2027-01-03", "2027-01-04"},
        {"a right receiver on a clock years ahead", "2027-01-03", "2035-06-01", "2027-01-03"},
        {"just within half an era", "2017-03-12", "2027-01-03", "2017-03-12"},
        {"just past half an era", "2017-03-11", "2027-01-03", "2036-10-25"},
        // gpsd's pivot, 2017-01-01, no longer tells these eras apart.
        {"after gpsd's pivot stops working", "2017-09-01", "2037-04-01", "2037-04-17"},
        {"a capture from before the clock's era", "2007-04-08", "2027-01-03", "2026-11-22"},
    };
    for (const Case& c : cases) {
        const int64_t stored = kivlode::gpsid::ResolveWeekRollover(Day(c.fix), Day(c.reference));
        EXPECT_EQ(Iso(stored), c.stored) << c.what;
        // The shift must be a whole number of eras, which also keeps the weekday.
        EXPECT_EQ((stored - Day(c.fix)) % kivlode::gpsid::kGpsEraDays, 0) << c.what;
    }
}

TEST(WeekRolloverTest, ReferenceIsTheLaterOfClockAndBuild)
{
    // A clock ahead of the build wins, but not one as far ahead as 2090, where the build day is
    // taken instead.
    struct Case {
        const char* what;
        const char* machine;
        const char* build;
        const char* reference;
    } cases[] = {
        {"a clock after the build", "2027-01-03", "2026-12-01", "2027-01-03"},
        {"a clock behind the build", "2025-06-01", "2026-12-01", "2026-12-01"},
        {"a clock that is unset", "1970-01-01", "2026-12-01", "2026-12-01"},
        {"a clock decades on", "2090-01-01", "2026-12-01", "2026-12-01"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Iso(kivlode::gpsid::RolloverReferenceDay(Day(c.machine), Day(c.build))), c.reference) << c.what;
}

TEST(WeekRolloverTest, BuildDayIsTheCompilersDate)
{
    // This file's __DATE__; the library was compiled in the same build, at
    // most a midnight apart.
    char month[4] = {};
    int day = 0, year = 0;
    ASSERT_EQ(std::sscanf(__DATE__, "%3s %d %d", month, &day, &year), 3);
    // The names are three letters long, so the position gives the month: "Mar" is found at 6, and
    // 6 / 3 + 1 is 3.
    const int monthNumber = static_cast<int>(std::string("JanFebMarAprMayJunJulAugSepOctNovDec").find(month) / 3) + 1;
    const int64_t compiled = DaysFromCivil(year, monthNumber, day);
    EXPECT_LE(std::abs(kivlode::gpsid::BuildDay() - compiled), 1)
        << Iso(kivlode::gpsid::BuildDay()) << " for " << __DATE__;
}

}  // namespace
