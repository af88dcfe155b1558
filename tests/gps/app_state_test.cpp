/*
 * Checks the process-wide fix record through PublishCurrentFix and CopyCurrentFix: its state
 * before a publish, its replacement as a whole, and copies taken while another thread publishes.
 * MakeRecord keeps its number in dwValidFields, from which IsWholeRecord rebuilds the expected
 * bytes. Nothing resets the record between tests, so the zero check must come before the first
 * publish.
 */
#include "gps/app_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Every field of the record is derived from one sequence number, so a copy
// that mixes two publishes, or catches one half-written, does not check out.
GPS_POSITION MakeRecord(DWORD n)
{
    GPS_POSITION p;
    // Fills padding and the fields not set below, since memcmp compares them too. The byte
    // repeats, 258 giving 0x02 just as 2 does; the numbered fields tell such records apart.
    std::memset(&p, static_cast<int>(n & 0xFF), sizeof p);
    p.dwVersion = GPS_VERSION_1;
    p.dwSize = GPS_POSITION_SIZE;
    p.dwValidFields = n;
    p.dblLatitude = n * 0.5;
    p.dblLongitude = -(n * 0.25);
    p.rgdwSatellitesInViewSignalToNoiseRatio[GPS_MAX_SATELLITES - 1] = ~n;
    return p;
}

bool IsWholeRecord(const GPS_POSITION& copy)
{
    const GPS_POSITION expected = MakeRecord(copy.dwValidFields);
    return std::memcmp(&copy, &expected, sizeof copy) == 0;
}

bool IsAllZero(const GPS_POSITION& p)
{
    const GPS_POSITION zero{};
    return std::memcmp(&p, &zero, sizeof p) == 0;
}

}  // namespace

// Runs first in its own process: nothing has published yet.
TEST(CurrentFix, CopyBeforeAnyPublishIsAllZero)
{
    GPS_POSITION copy;
    // Junk, so that a copy that writes nothing or only part fails the zero check.
    std::memset(&copy, 0xAB, sizeof copy);
    CopyCurrentFix(&copy);
    EXPECT_TRUE(IsAllZero(copy)) << testing::PrintToString(copy);
    EXPECT_EQ(AppState.mainWindow.load(), nullptr);
    EXPECT_EQ(AppState.fixEvent, nullptr);
    EXPECT_EQ(AppState.destination.latitude, 0.0);
}

TEST(CurrentFix, EachPublishReplacesTheWholeRecord)
{
    PublishCurrentFix(MakeRecord(77));
    // Any field left over from record 77, such as its latitude 38.5, would differ from the zeros
    // here.
    GPS_POSITION failedPoll{};
    failedPoll.dwVersion = GPS_VERSION_1;
    failedPoll.dwSize = GPS_POSITION_SIZE;
    PublishCurrentFix(failedPoll);

    GPS_POSITION copy;
    CopyCurrentFix(&copy);
    EXPECT_EQ(std::memcmp(&copy, &failedPoll, sizeof copy), 0);
}

TEST(CurrentFix, ReadersNeverSeeTornOrMixedRecords)
{
    constexpr DWORD publishes = 200000;
    constexpr int readers = 3;
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::atomic<long> copies{0};

    // Must precede the readers: an all-zero copy fails IsWholeRecord, as even MakeRecord(0) sets
    // version and size.
    PublishCurrentFix(MakeRecord(1));
    std::vector<std::thread> threads;
    for (int r = 0; r < readers; ++r) {
        threads.emplace_back([&] {
            DWORD last = 0;
            while (!done.load()) {
                GPS_POSITION copy;
                CopyCurrentFix(&copy);
                // Whole, and never older than one already seen.
                if (!IsWholeRecord(copy) || copy.dwValidFields < last)
                    bad.fetch_add(1);
                last = copy.dwValidFields;
                copies.fetch_add(1);
            }
        });
    }
    for (DWORD n = 2; n <= publishes; ++n)
        PublishCurrentFix(MakeRecord(n));
    done.store(true);
    for (auto& t : threads)
        t.join();

    EXPECT_EQ(bad.load(), 0);
    // More than three copies means at least one reader looped twice, so its order check compared
    // real records.
    EXPECT_GT(copies.load(), readers);
    GPS_POSITION last;
    CopyCurrentFix(&last);
    EXPECT_EQ(last.dwValidFields, publishes);
}
