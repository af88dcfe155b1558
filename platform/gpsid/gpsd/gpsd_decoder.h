// Turns gpsd's JSON reports (TPV, SKY, and the POLL answer that carries
// both) into the driver's FixState. Bad reports are dropped and counted.
//
// Of several receivers on one gpsd, the first to report a fix is followed
// until it reports that it has none or falls silent for
// kFollowedSilenceMs; meanwhile the others' reports are ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/gpsid/driver_state.h"

namespace kivlode::gpsid {

class GpsdDecoder {
public:
    // Longest report line kept; a POLL answer with a full sky is a few KiB.
    static constexpr std::size_t kMaxReportLength = 64 * 1024;
    // A POLL's TPV is current when its time is at most this much from the
    // POLL's own, either side; another is a fix the receiver had, not one it
    // has, or one that gpsd's clock cannot vouch for.
    static constexpr int64_t kCurrentPollAgeMs = 2000;
    // Begins what Problem() says while gpsd holds only such a fix.
    static constexpr char kHeldFixOnly[] = "holds only a fix of ";
    // Below the age the program allows a fix, so a switch leaves no gap.
    static constexpr int64_t kFollowedSilenceMs = 2000;

    // Feeds bytes received at nowMs; onEpoch() runs once per reported fix
    // time (and once a second while gpsd reports fixes without a time).
    // Returns how many of the bytes belonged to lines past
    // kMaxReportLength, which are skipped unread.
    template <typename OnEpoch>
    std::size_t Feed(std::string_view bytes, int64_t nowMs, OnEpoch&& onEpoch)
    {
        std::size_t skipped = 0;
        while (!bytes.empty()) {
            const char* end = static_cast<const char*>(std::memchr(bytes.data(), '\n', bytes.size()));
            const std::size_t length = end ? static_cast<std::size_t>(end - bytes.data()) : bytes.size();
            skipped += Take(bytes.substr(0, length));
            if (!end)
                break;
            if (overlong_) {
                if (dropped_ > 0)
                    ++counters_.overlong;
            } else if (Report(line_, nowMs)) {
                onEpoch();
            }
            DropPartialLine();
            bytes.remove_prefix(length + 1);
        }
        return skipped;
    }

    // A new connection starts with a new line.
    void DropPartialLine()
    {
        line_.clear();
        overlong_ = false;
        dropped_ = 0;
    }
    // Whether the line under way is past kMaxReportLength.
    bool Skipping() const { return overlong_; }

    // One report line; true when it closes an epoch.
    bool Report(std::string_view line, int64_t nowMs);

    const FixState& State() const { return state_; }
    const InputCounters& Counters() const { return counters_; }
    // Why no fix comes, in ASCII words: while reports are rejected, the
    // rejection ("sends reports that are rejected (2 since the last one
    // taken): ..."); else what the last TPV taken, or POLL without a current
    // one, said of the fix (kHeldFixOnly ..., "reports a simulated position
    // ..."); else empty.
    std::string Problem() const;
    // The rejection alone; empty once a TPV is taken.
    std::string Rejection() const;

private:
    // Part of a line; the bytes of it past the limit.
    std::size_t Take(std::string_view piece);
    // A malformed report; false.
    bool Reject(std::string why);
    void NoteRejection(std::string why);
    // Whether a report of this device is taken.
    bool Follows(const std::string& device, int64_t nowMs) const;
    // After a TPV of a device it follows was taken.
    void Heard(const std::string& device, bool fix, int64_t nowMs);
    // Whether a TPV taken with this epoch key starts a new epoch.
    bool NewEpoch(const std::string& key, int64_t nowMs);

    std::string line_;
    bool overlong_ = false;
    std::size_t dropped_ = 0;  // of an overlong line, since it was last counted
    FixState state_;
    InputCounters counters_;
    std::string lastEpochKey_;
    int64_t lastEpochMs_ = -1;
    std::string followed_;  // the device followed; empty: none yet
    int64_t followedHeardMs_ = -1;
    uint64_t rejectedInARow_ = 0;
    std::string lastRejection_;
    std::string notice_;  // of the last TPV taken, or POLL without a current one
};

}  // namespace kivlode::gpsid
