#include "platform/gpsid/device.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace gpsid {
namespace {

constexpr int64_t kFirstRetryMs = 250;
constexpr int64_t kLongestRetryMs = 5000;

void WriteError(const std::string& line)
{
    const std::string text = "kivLODE GPS: " + line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

SourceRun RunOnce(Device& device)
{
    switch (device.setting.kind) {
    case SourceSetting::Kind::File:
        return RunFileSource(device);
    case SourceSetting::Kind::Serial:
        return RunSerialSource(device);
    case SourceSetting::Kind::Gpsd:
        break;
    }
    return RunGpsdSource(device);
}

// Sources that fail are tried again, sooner after they last worked.
void RunSource(Device& device)
{
    int64_t retryMs = kFirstRetryMs;
    while (!device.Stopped()) {
        const SourceRun run = RunOnce(device);
        if (run.delivered) retryMs = kFirstRetryMs;
        if (run.ended) {
            if (!device.setting.loop) return;
            // One epoch's pause before the capture starts over.
            if (!device.Sleep(static_cast<int64_t>(1000 / device.setting.rate))) return;
            continue;
        }
        if (!device.Sleep(retryMs)) return;
        retryMs = std::min(retryMs * 2, kLongestRetryMs);
    }
}

}  // namespace

int64_t NowMs() { return static_cast<int64_t>(GetTickCount64()); }

Device::Device(const SourceSetting& s, HANDLE newData)
    : setting(s), stop(CreateEventW(nullptr, TRUE, FALSE, nullptr)), newData_(newData)
{
    if (!stop) return;
    try {
        thread_ = std::thread([this] { RunSource(*this); });
    } catch (const std::system_error&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
}

Device::~Device()
{
    if (stop) SetEvent(stop);
    if (thread_.joinable()) thread_.join();
    if (stop) CloseHandle(stop);
    if (newData_) CloseHandle(newData_);
}

bool Device::Started() const { return thread_.joinable(); }

bool Device::Stopped() const { return WaitForSingleObject(stop, 0) == WAIT_OBJECT_0; }

bool Device::Sleep(int64_t ms) const
{
    const DWORD wait = static_cast<DWORD>(std::clamp<int64_t>(ms, 0, 60000));
    return WaitForSingleObject(stop, wait) == WAIT_TIMEOUT;
}

void Device::Publish(const FixState& state, const InputCounters& counters, bool epoch)
{
    {
        std::lock_guard<std::mutex> lock(guard_);
        state_ = state;
        counters_ = counters;
    }
    if (epoch && newData_) SetEvent(newData_);
}

void Device::Connected()
{
    std::lock_guard<std::mutex> lock(guard_);
    ++connections_;
    if (down_) WriteError("source is back");
    down_ = false;
}

void Device::Lost(const std::string& what)
{
    std::lock_guard<std::mutex> lock(guard_);
    ++outages_;
    if (!down_) WriteError(what + "; trying again");
    down_ = true;
}

void Device::Read(FixState* state, InputCounters* counters, uint64_t* connections, uint64_t* outages)
{
    std::lock_guard<std::mutex> lock(guard_);
    if (state) *state = state_;
    if (counters) *counters = counters_;
    if (connections) *connections = connections_;
    if (outages) *outages = outages_;
}

}  // namespace gpsid
