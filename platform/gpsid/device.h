// One open device: its source thread and what that thread has decoded.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/gpsid/driver_state.h"
#include "platform/gpsid/gpsd/gpsd_decoder.h"
#include "platform/gpsid/nmea/nmea_decoder.h"
#include "platform/gpsid/source_setting.h"

namespace kivlode::gpsid {

struct Device {
    Device(const SourceSetting& setting, HANDLE newData);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    // False when the stop event or the source thread could not be made;
    // the last error says why.
    bool Started() const;

    // The source thread's side.
    bool Stopped() const;
    // Waits ms; false when the device was closed meanwhile.
    bool StillOpenAfter(int64_t ms) const;
    // Hands what the decoder knows to readers. epoch: new data, counted each
    // time and signalled at most every kShortestSignalGapMs; input that is
    // mostly bad is reported once. problem: the decoder's words for why no
    // fix comes, the cause GPSGetSourceState gives while it stands.
    void Publish(const FixState& state, const InputCounters& counters, bool epoch, const std::string& problem);
    // A rejected report's problem, reported once per device.
    void ReportRejection(const std::string& problem);
    // After each read: a source that sends more than any receiver would is
    // read no faster than kInputBudgetBytes a window, and reported once.
    // Bytes skipped unread (of a line past the longest kept) cost a
    // kSkippedByteDiscount-th of that. False when the device was closed
    // meanwhile.
    bool Throttle(std::size_t bytes, std::size_t skipped = 0);
    void Connected();
    // One message for each outage, not one for each retry; what says what
    // is wrong in words, and is the cause GPSGetSourceState gives meanwhile.
    void Lost(const std::wstring& what);

    // The readers' side.
    void Read(FixState* state, InputCounters* counters, uint64_t* connections, uint64_t* outages);
    uint64_t NewDataCount() const { return newDataCount_.load(); }

    const SourceSetting setting;
    // "gpsd at HOST:PORT", "the serial port COMn", "the capture file ...".
    const std::wstring place;
    HANDLE stop;  // manual reset, set when the device is closed
    NmeaDecoder nmea;
    GpsdDecoder gpsd;

private:
    void NoteBadInput(const InputCounters& counters, int64_t now);

    HANDLE newData_;  // the driver's own handle to the caller's event
    std::mutex guard_;
    FixState state_;
    InputCounters counters_;
    uint64_t connections_ = 0;
    uint64_t outages_ = 0;
    bool down_ = false;
    std::wstring cause_;  // noted since the source last connected; empty: none yet
    std::atomic<uint64_t> newDataCount_{0};
    // The source thread's own.
    int64_t lastSignalMs_ = -1;
    int64_t budgetWindowMs_ = 0;
    std::size_t budgetUsed_ = 0;
    bool floodReported_ = false;
    int64_t badInputWindowMs_ = 0;
    uint64_t usedAtWindow_ = 0;
    uint64_t droppedAtWindow_ = 0;
    bool badInputReported_ = false;
    bool rejectionReported_ = false;
    std::thread thread_;
};

int64_t NowMs();

// Each returns when its source has ended, failed or the device was closed.
struct SourceRun {
    bool delivered;  // new data came through
    bool ended;      // a file reached its end
};
SourceRun RunFileSource(Device& device);
SourceRun RunGpsdSource(Device& device);
SourceRun RunSerialSource(Device& device);

}  // namespace kivlode::gpsid
