// Turns an NMEA 0183 byte stream into the driver's FixState, one epoch (all
// sentences of one time stamp) at a time. Bad input is dropped and counted.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/gpsid/driver_state.h"
#include "platform/gpsid/nmea/sentence.h"

namespace kivlode::gpsid {

// Splits a byte stream into lines. A '$' always starts a new line, so a
// sentence cut short by a lost line end is not glued to the next one.
class LineFramer {
public:
    enum class Fault { None, Overlong, Binary };

    template <typename OnLine>
    void Feed(std::string_view bytes, OnLine&& onLine)
    {
        for (const char c : bytes) {
            if (c == '\n') {
                Flush(onLine);
            } else if (c == '\r') {
            } else if (c == '$' && !comment_) {
                Flush(onLine);
                Append(c);
            } else {
                Append(c);
                // Counted in pieces as it comes: a line that never ends
                // (a device of endless bytes) shows in the counts too.
                if (taken_ == kLongestLinePiece) {
                    Flush(onLine);
                    fault_ = Fault::Overlong;
                }
            }
        }
    }

    // The last line of a stream that ended without a line end.
    template <typename OnLine>
    void Finish(OnLine&& onLine)
    {
        Flush(onLine);
    }

private:
    void Append(char c);
    template <typename OnLine>
    void Flush(OnLine& onLine)
    {
        if (!line_.empty() || fault_ != Fault::None)
            onLine(std::string_view(line_), fault_);
        line_.clear();
        fault_ = Fault::None;
        comment_ = false;
        taken_ = 0;
    }

    static constexpr std::size_t kLongestLinePiece = 1024;
    std::string line_;
    std::size_t taken_ = 0;  // bytes of this line, the dropped ones too
    Fault fault_ = Fault::None;
    bool comment_ = false;
};

class NmeaDecoder {
public:
    // Dates a week rollover put whole eras early are moved forward by the
    // era of rolloverReferenceDay (days from 1970-01-01, see
    // RolloverReferenceDay).
    explicit NmeaDecoder(int64_t rolloverReferenceDay) : rolloverReferenceDay_(rolloverReferenceDay) {}

    // Live streams: feeds bytes received at nowMs; onEpoch() runs after each
    // epoch that a new time stamp closes. A caller that sees the receiver go
    // quiet closes the last epoch with EndEpoch.
    template <typename OnEpoch>
    void Feed(std::string_view bytes, int64_t nowMs, OnEpoch&& onEpoch)
    {
        framer_.Feed(bytes, [&](std::string_view line, LineFramer::Fault fault) {
            Sentence sentence;
            if (!Accept(line, fault, &sentence))
                return;
            if (StartsNewEpoch(sentence) && EndEpoch(nowMs))
                onEpoch();
            Apply(sentence, nowMs);
        });
    }

    // The steps of Feed, for a replay that paces itself between epochs.
    // Accept counts the line and decodes it when it is a usable sentence.
    bool Accept(std::string_view line, LineFramer::Fault fault, Sentence* sentence);
    bool StartsNewEpoch(const Sentence& next) const;
    // Time between the open epoch and the one next starts, by their time
    // stamps; one second where there are none; long gaps count as one second.
    int64_t CaptureGapMs(const Sentence& next) const;
    void Apply(const Sentence& sentence, int64_t nowMs);
    // Closes the open epoch into State(); false when nothing was open.
    bool EndEpoch(int64_t nowMs);

    const FixState& State() const { return state_; }
    const InputCounters& Counters() const { return counters_; }
    // Why no fix comes, in words: while every line since the last sentence
    // taken was rejected, that and why ("sends sentences that are rejected
    // (3 since the last one taken): a GPRMC: its date ..."); else why
    // positions come without a fix. Empty when there is nothing to say
    // beyond the state.
    std::string Problem() const;

private:
    struct SeenKey {
        std::array<char, 2> talker;
        SentenceType type;
    };
    struct Epoch {
        bool open = false;
        std::optional<int> timeOfDayMs;
        std::optional<CivilDate> date;
        bool claimed = false;
        bool denied = false;  // by RMC or GGA
        int gsaMode = 0;
        bool positionFromGga = false;
        FixState fields;  // only what this epoch's sentences carried
        std::array<SeenKey, 16> seen{};
        int seenCount = 0;
    };

    // Counts a line rejected for why; false.
    bool Reject(std::string why);
    static bool KeyOf(const Sentence& sentence, SeenKey* key);
    bool Seen(const SeenKey& key) const;
    // The steps of EndEpoch.
    std::optional<FixKind> KindOfEpoch() const;
    void ForgetFix();
    std::optional<CivilDate> DateOfEpoch(bool fixOfItsOwn);
    void TakeFix(const std::optional<CivilDate>& date, int64_t nowMs);
    void TakeQualityAndSatellites();

    const int64_t rolloverReferenceDay_;
    LineFramer framer_;
    FixState state_;
    Epoch epoch_;
    InputCounters counters_;
    std::optional<CivilDate> lastDate_;
    std::optional<int> lastTimeOfDayMs_;
    bool undated_ = false;  // the last position came without a date
    uint64_t rejectedInARow_ = 0;
    std::string lastRejection_;
};

}  // namespace kivlode::gpsid
