#include "platform/gpsid/device.h"

#include <algorithm>
#include <system_error>

#include "platform/ce/report.h"
#include "platform/gpsid/source_state.h"
#include "platform/gpsid/time/civil_date.h"
#include "platform/gpsid/time/week_rollover.h"

namespace kivlode::gpsid {
namespace {

constexpr int64_t kFirstRetryMs = 250;
constexpr int64_t kLongestRetryMs = 5000;
// A receiver sends less: gpsd's reports of a 10 Hz receiver with a full sky
// are some 50 KiB a second, NMEA at 921600 baud 90 KiB. Beyond 128 KiB a
// second a source is read no faster, and its sender waits.
constexpr std::size_t kInputBudgetBytes = 32 * 1024;
constexpr int64_t kBudgetWindowMs = 250;
// A line past the longest kept is skipped at 128 times that (16 MiB a
// second): a 10 MB line passes in under a second, and one that never ends
// costs a reader little.
constexpr std::size_t kSkippedByteDiscount = 128;
// More new-data signals than this help no reader; each wakes every worker of
// the program. An epoch that comes sooner is counted all the same.
constexpr int64_t kShortestSignalGapMs = 40;
// Input is reported as bad when a second of it has at least this many
// dropped lines and more dropped than used.
constexpr int64_t kBadInputWindowMs = 1000;
constexpr uint64_t kBadInputLines = 10;

// A receiver's week era is judged by the machine's clock where it can be
// believed; a replayed capture is judged as a receiver of today would be.
int64_t MachineRolloverReference()
{
    SYSTEMTIME now{};
    GetSystemTime(&now);
    return RolloverReferenceDay(DaysFromCivil(now.wYear, now.wMonth, now.wDay), BuildDay());
}

// The source thread: reads the source until the device is closed. Sources
// that fail are tried again, sooner after they last worked.
void ReadSourceUntilClosed(Device& device)
{
    int64_t retryMs = kFirstRetryMs;
    while (!device.Stopped()) {
        const SourceRun run = RunnerOf(device.setting)(device);
        if (run.delivered)
            retryMs = kFirstRetryMs;
        if (run.ended) {
            if (!device.setting.loop)
                return;
            // One epoch's pause before the capture starts over.
            if (!device.StillOpenAfter(static_cast<int64_t>(1000 / device.setting.rate)))
                return;
            continue;
        }
        if (!device.StillOpenAfter(retryMs))
            return;
        retryMs = std::min(retryMs * 2, kLongestRetryMs);
    }
}

}  // namespace

int64_t NowMs()
{
    return static_cast<int64_t>(GetTickCount64());
}

Device::Device(const SourceSetting& s, HANDLE newData)
    : setting(s),
      place(SourcePlace(s)),
      stop(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      nmea(MachineRolloverReference()),
      newData_(newData)
{
    if (!stop)
        return;
    try {
        thread_ = std::thread([this] { ReadSourceUntilClosed(*this); });
    } catch (const std::system_error&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
}

Device::~Device()
{
    if (stop)
        SetEvent(stop);
    if (thread_.joinable())
        thread_.join();
    if (stop)
        CloseHandle(stop);
    if (newData_)
        CloseHandle(newData_);
}

bool Device::Started() const
{
    return thread_.joinable();
}

bool Device::Stopped() const
{
    return WaitForSingleObject(stop, 0) == WAIT_OBJECT_0;
}

bool Device::StillOpenAfter(int64_t ms) const
{
    const DWORD wait = static_cast<DWORD>(std::clamp<int64_t>(ms, 0, 60000));
    return WaitForSingleObject(stop, wait) == WAIT_TIMEOUT;
}

void Device::Publish(const FixState& state, const InputCounters& counters, bool epoch, const std::string& problem)
{
    {
        std::lock_guard<std::mutex> lock(guard_);
        state_ = state;
        counters_ = counters;
        if (epoch || !problem.empty()) {
            // The decoders' words are ASCII.
            std::wstring cause = problem.empty() ? L"no position fix from " + place
                                                 : place + L" " + std::wstring(problem.begin(), problem.end());
            if (cause != cause_) {
                NoteSourceCause(GPS_SOURCE_DELIVERING, cause);
                cause_ = std::move(cause);
            }
        }
    }
    const int64_t now = NowMs();
    NoteBadInput(counters, now);
    if (!epoch)
        return;
    ++newDataCount_;
    if (lastSignalMs_ >= 0 && now - lastSignalMs_ < kShortestSignalGapMs)
        return;
    lastSignalMs_ = now;
    if (newData_)
        SetEvent(newData_);
}

void Device::NoteBadInput(const InputCounters& c, int64_t now)
{
    if (badInputReported_)
        return;
    const uint64_t dropped = c.checksumErrors + c.malformed + c.overlong + c.garbage;
    const uint64_t newlyDropped = dropped - droppedAtWindow_;
    if (newlyDropped >= kBadInputLines && newlyDropped > c.sentences - usedAtWindow_) {
        kivlode::ce::ReportProblem(L"GPS", place + L" sends input that is not GPS data (" +
                                               std::to_wstring(newlyDropped) +
                                               L" bad lines in a second); it is dropped and counted");
        badInputReported_ = true;
    }
    if (now - badInputWindowMs_ >= kBadInputWindowMs) {
        badInputWindowMs_ = now;
        usedAtWindow_ = c.sentences;
        droppedAtWindow_ = dropped;
    }
}

void Device::ReportRejection(const std::string& problem)
{
    if (rejectionReported_ || problem.empty())
        return;
    rejectionReported_ = true;
    kivlode::ce::ReportProblem(L"GPS", place + L" " + std::wstring(problem.begin(), problem.end()) +
                                           L"; rejected reports are dropped and counted");
}

bool Device::Throttle(std::size_t bytes, std::size_t skipped)
{
    const int64_t now = NowMs();
    if (now - budgetWindowMs_ >= kBudgetWindowMs) {
        budgetWindowMs_ = now;
        budgetUsed_ = 0;
    }
    budgetUsed_ += bytes - skipped + skipped / kSkippedByteDiscount;
    if (budgetUsed_ < kInputBudgetBytes)
        return true;
    if (!floodReported_) {
        kivlode::ce::ReportProblem(L"GPS", place + L" sends more than a receiver would (over " +
                                               std::to_wstring(kInputBudgetBytes * 1000 / kBudgetWindowMs / 1024) +
                                               L" KiB a second); it is read no faster than that");
        floodReported_ = true;
    }
    const bool open = StillOpenAfter(kBudgetWindowMs - (now - budgetWindowMs_));
    budgetWindowMs_ = NowMs();
    budgetUsed_ = 0;
    return open;
}

void Device::Connected()
{
    bool back = false;
    {
        std::lock_guard<std::mutex> lock(guard_);
        ++connections_;
        back = down_;
        down_ = false;
        cause_.clear();
        NoteSourceCause(GPS_SOURCE_WAITING, L"no data from " + place);
    }
    // Outside the lock: the log may keep a reporter waiting.
    if (back)
        kivlode::ce::ReportProblem(L"GPS", place + L" is back");
}

void Device::Lost(const std::wstring& what)
{
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(guard_);
        ++outages_;
        first = !down_;
        down_ = true;
        cause_.clear();
        NoteSourceCause(GPS_SOURCE_WAITING, what);
    }
    if (first)
        kivlode::ce::ReportProblem(L"GPS", what + L"; trying again");
}

void Device::Read(FixState* state, InputCounters* counters, uint64_t* connections, uint64_t* outages)
{
    std::lock_guard<std::mutex> lock(guard_);
    if (state)
        *state = state_;
    if (counters)
        *counters = counters_;
    if (connections)
        *connections = connections_;
    if (outages)
        *outages = outages_;
}

}  // namespace kivlode::gpsid
