// Turns gpsd's JSON reports (TPV, SKY, and the POLL answer that carries
// both) into the driver's FixState. Bad reports are dropped and counted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/gpsid/nmea/fix_state.h"

namespace kivlode::gpsid {

class GpsdDecoder {
public:
    // Longest report line kept; a POLL answer with a full sky is a few KiB.
    static constexpr std::size_t kMaxReportLength = 64 * 1024;

    // Feeds bytes received at nowMs; onEpoch() runs once per reported fix
    // time (and once a second while gpsd reports fixes without a time).
    template <typename OnEpoch>
    void Feed(std::string_view bytes, int64_t nowMs, OnEpoch&& onEpoch)
    {
        for (const char c : bytes) {
            if (c != '\n') {
                if (line_.size() < kMaxReportLength) {
                    line_.push_back(c);
                } else {
                    overlong_ = true;
                    // Counted as it comes: a line that never ends shows too.
                    if (++dropped_ == kMaxReportLength) {
                        ++counters_.overlong;
                        dropped_ = 0;
                    }
                }
                continue;
            }
            if (overlong_) {
                if (dropped_ > 0)
                    ++counters_.overlong;
            } else if (Report(line_, nowMs)) {
                onEpoch();
            }
            line_.clear();
            overlong_ = false;
            dropped_ = 0;
        }
    }

    // A new connection starts with a new line.
    void DropPartialLine()
    {
        line_.clear();
        overlong_ = false;
        dropped_ = 0;
    }

    // One report line; true when it closes an epoch.
    bool Report(std::string_view line, int64_t nowMs);

    const FixState& State() const { return state_; }
    const InputCounters& Counters() const { return counters_; }

private:
    std::string line_;
    bool overlong_ = false;
    std::size_t dropped_ = 0;  // of an overlong line, since it was last counted
    FixState state_;
    InputCounters counters_;
    std::string lastEpochKey_;
    int64_t lastEpochMs_ = -1;
};

}  // namespace kivlode::gpsid
