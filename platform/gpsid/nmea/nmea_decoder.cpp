#include "platform/gpsid/nmea/nmea_decoder.h"

#include "platform/gpsid/time/civil_date.h"
#include "platform/gpsid/time/plausible_date.h"
#include "platform/gpsid/time/utc_time.h"
#include "platform/gpsid/time/week_rollover.h"

namespace kivlode::gpsid {
namespace {

constexpr int kDayMs = 24 * 60 * 60 * 1000;
constexpr int64_t kLongestCaptureGapMs = 10000;

CivilDate NextDay(const CivilDate& date)
{
    CivilDate next{};
    // Going through the day number needs no case for the end of a month or year: 2023-12-31
    // becomes 2024-01-01.
    CivilFromDays(DaysFromCivil(date.year, date.month, date.day) + 1, &next.year, &next.month, &next.day);
    return next;
}

// The receiver's date, or the one a week rollover hid; nothing when that
// is past the dates a fix may carry.
std::optional<CivilDate> UnrolledDate(const CivilDate& date, int64_t referenceDay)
{
    CivilDate moved{};
    CivilFromDays(ResolveWeekRollover(DaysFromCivil(date.year, date.month, date.day), referenceDay), &moved.year,
                  &moved.month, &moved.day);
    if (!ImplausibleDate(moved.year, moved.month, moved.day).empty())
        return std::nullopt;
    return moved;
}

template <typename T>
void CopyIfSet(const Stamped<T>& from, Stamped<T>* to)
{
    // The copy carries the time of receipt along; a field the epoch lacks keeps its old value and
    // goes on ageing.
    if (from.Has())
        *to = from;
}

template <typename T>
void SetIfGiven(const std::optional<T>& given, int64_t nowMs, Stamped<T>* to)
{
    if (given)
        to->Set(*given, nowMs);
}

// Selection, dilutions and the satellites used, which GSA may give once per
// constellation.
void ApplyGsa(const Sentence& s, int64_t nowMs, FixState* f)
{
    SetIfGiven(s.selection, nowMs, &f->selection);
    SetIfGiven(s.positionDilution, nowMs, &f->positionDilution);
    SetIfGiven(s.verticalDilution, nowMs, &f->verticalDilution);
    SatellitesUsed used = f->satellitesUsed.value;
    for (int i = 0; i < s.usedCount; ++i) {
        bool known = false;
        for (int j = 0; j < used.count; ++j)
            known |= used.prns[j] == s.usedPrns[i];
        if (!known && used.count < kMaxSatellites)
            used.prns[used.count++] = s.usedPrns[i];
    }
    f->satellitesUsed.Set(used, nowMs);
}

// One GSV message's satellites, beside those of the messages before it.
void AddSatellitesInView(const Sentence& s, int64_t nowMs, FixState* f)
{
    SatellitesInView view = f->satellitesInView.value;
    for (int i = 0; i < s.inViewCount; ++i) {
        bool known = false;
        for (int j = 0; j < view.count; ++j)
            known |= view.list[j].prn == s.inView[i].prn;
        if (!known && view.count < kMaxSatellites)
            view.list[view.count++] = s.inView[i];
    }
    f->satellitesInView.Set(view, nowMs);
}

}  // namespace

void LineFramer::Append(char c)
{
    ++taken_;
    if (line_.empty() && c == '#')
        comment_ = true;
    // Comments in captures may be in any encoding.
    if (!comment_ && (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e))
        fault_ = Fault::Binary;
    // The text stops growing at the limit while taken_ counts on. A comment is cut without a
    // fault, and a Binary fault is not replaced by Overlong.
    if (line_.size() < kMaxSentenceLength) {
        line_.push_back(c);
    } else if (!comment_ && fault_ == Fault::None) {
        fault_ = Fault::Overlong;
    }
}

bool NmeaDecoder::Accept(std::string_view line, LineFramer::Fault fault, Sentence* sentence)
{
    if (fault == LineFramer::Fault::Binary) {
        ++counters_.garbage;
        return Reject("binary bytes");
    }
    if (fault == LineFramer::Fault::Overlong) {
        ++counters_.overlong;
        return Reject("a line longer than a sentence can be");
    }
    std::string why;
    switch (ParseSentence(line, sentence, &why)) {
    case SentenceVerdict::Accepted:
        ++counters_.sentences;
        rejectedInARow_ = 0;
        return true;
    case SentenceVerdict::Ignored:
        ++counters_.ignored;
        return false;
    case SentenceVerdict::ChecksumError:
        ++counters_.checksumErrors;
        return Reject(std::move(why));
    case SentenceVerdict::Malformed:
        ++counters_.malformed;
        return Reject(std::move(why));
    case SentenceVerdict::Garbage:
        ++counters_.garbage;
        return Reject(std::move(why));
    }
    return false;
}

bool NmeaDecoder::Reject(std::string why)
{
    ++rejectedInARow_;
    lastRejection_ = std::move(why);
    return false;
}

// One of each of these per talker and epoch; a second one starts the next
// epoch even where the receiver sends no time stamps. GSA may come once per
// constellation and so marks nothing.
bool NmeaDecoder::KeyOf(const Sentence& sentence, SeenKey* key)
{
    if (sentence.type == SentenceType::Gsa)
        return false;
    // The messages of one GSV cycle share talker and type; without this test the second would look
    // like a repeat and end the epoch.
    if (sentence.type == SentenceType::Gsv && sentence.gsvMessageNumber != 1)
        return false;
    *key = SeenKey{sentence.talker, sentence.type};
    return true;
}

bool NmeaDecoder::Seen(const SeenKey& key) const
{
    for (int i = 0; i < epoch_.seenCount; ++i) {
        if (epoch_.seen[i].talker == key.talker && epoch_.seen[i].type == key.type)
            return true;
    }
    return false;
}

bool NmeaDecoder::StartsNewEpoch(const Sentence& next) const
{
    if (!epoch_.open)
        return false;
    // A sentence without a time, such as VTG, cannot differ here and is left to the key test
    // below.
    if (next.timeOfDayMs && epoch_.timeOfDayMs && *next.timeOfDayMs != *epoch_.timeOfDayMs)
        return true;
    SeenKey key{};
    return KeyOf(next, &key) && Seen(key);
}

int64_t NmeaDecoder::CaptureGapMs(const Sentence& next) const
{
    if (!next.timeOfDayMs || !epoch_.timeOfDayMs)
        return 1000;
    int64_t gap = *next.timeOfDayMs - *epoch_.timeOfDayMs;
    // From 86399000 to 0 the gap is -86399000, and a day more makes it 1000. Two equal stamps give
    // a whole day, which the limit below turns into 1000.
    if (gap <= 0)
        gap += kDayMs;  // midnight
    return gap > kLongestCaptureGapMs ? 1000 : gap;
}

void NmeaDecoder::Apply(const Sentence& s, int64_t nowMs)
{
    Epoch& e = epoch_;
    FixState& f = e.fields;
    e.open = true;
    SeenKey key{};
    if (KeyOf(s, &key) && !Seen(key) && e.seenCount < static_cast<int>(e.seen.size()))
        e.seen[e.seenCount++] = key;

    if (s.timeOfDayMs && !e.timeOfDayMs)
        e.timeOfDayMs = s.timeOfDayMs;
    if (s.date)
        e.date = s.date;
    if (s.type != SentenceType::Gsa) {
        e.claimed |= s.claimsFix;
        e.denied |= s.deniesFix;
    }
    // Where several sentences of one epoch give a position, GGA's stands,
    // else the first; a boat's bus may carry two receivers that differ.
    if (s.latitude && s.longitude && (!f.latitude.Has() || (s.type == SentenceType::Gga && !e.positionFromGga))) {
        f.latitude.Set(*s.latitude, nowMs);
        f.longitude.Set(*s.longitude, nowMs);
        e.positionFromGga = s.type == SentenceType::Gga;
    }
    SetIfGiven(s.speedKnots, nowMs, &f.speedKnots);
    SetIfGiven(s.headingDegrees, nowMs, &f.headingDegrees);
    SetIfGiven(s.magneticVariation, nowMs, &f.magneticVariation);
    if (s.altitudeSeaLevel) {
        f.altitudeSeaLevel.Set(*s.altitudeSeaLevel, nowMs);
        if (s.geoidSeparation)
            f.altitudeEllipsoid.Set(*s.altitudeSeaLevel + *s.geoidSeparation, nowMs);
    }
    SetIfGiven(s.quality, nowMs, &f.quality);
    SetIfGiven(s.satelliteCount, nowMs, &f.satelliteCount);
    SetIfGiven(s.horizontalDilution, nowMs, &f.horizontalDilution);

    if (s.type == SentenceType::Gsa) {
        if (*s.gsaMode > e.gsaMode)
            e.gsaMode = *s.gsaMode;
        ApplyGsa(s, nowMs, &f);
    }
    if (s.type == SentenceType::Gsv)
        AddSatellitesInView(s, nowMs, &f);
}

// What GSA says, else what RMC and GGA say, keeping a known 2D/3D
// distinction over the epochs without GSA; nothing when the epoch did not
// say.
std::optional<FixKind> NmeaDecoder::KindOfEpoch() const
{
    const Epoch& e = epoch_;
    if (e.gsaMode == 1 || (e.gsaMode == 0 && e.denied))
        return FixKind::None;
    // A denial from RMC or GGA overrules a GSA that claims 2D or 3D.
    if (e.gsaMode >= 2)
        return e.denied ? FixKind::None : e.gsaMode == 2 ? FixKind::TwoD : FixKind::ThreeD;
    if (!e.claimed)
        return std::nullopt;
    // A lone RMC tells no dimension: after a 3D epoch it stays 3D. With no earlier fix, an
    // altitude in this epoch means 3D and none means 2D.
    if (state_.kind.Has() && state_.kind.value != FixKind::None)
        return state_.kind.value;
    return e.fields.altitudeSeaLevel.Has() ? FixKind::ThreeD : FixKind::TwoD;
}

void NmeaDecoder::ForgetFix()
{
    state_.latitude.Clear();
    state_.longitude.Clear();
    state_.altitudeSeaLevel.Clear();
    state_.altitudeEllipsoid.Clear();
    state_.speedKnots.Clear();
    state_.headingDegrees.Clear();
    state_.utcTime.Clear();
}

// The epoch's own date, else the last one seen, one day on when the time of
// day has wrapped past midnight (GGA carries no date). Only an epoch that
// carries or confirms a fix gives a date, whichever sentence brings it: a
// receiver without a fix sends the date of its clock, often the one it was
// switched on with.
std::optional<CivilDate> NmeaDecoder::DateOfEpoch(bool fixOfItsOwn)
{
    const Epoch& e = epoch_;
    if (!e.timeOfDayMs)
        return std::nullopt;
    std::optional<CivilDate> date = fixOfItsOwn && e.date ? UnrolledDate(*e.date, rolloverReferenceDay_) : std::nullopt;
    if (!date && lastDate_) {
        date = lastDate_;
        if (lastTimeOfDayMs_ && *e.timeOfDayMs < *lastTimeOfDayMs_ - kDayMs / 2)
            date = NextDay(*lastDate_);
    }
    if (date)
        lastDate_ = date;
    lastTimeOfDayMs_ = e.timeOfDayMs;
    return date;
}

// The time of a fix is the time of its position: an epoch that brings a
// position dates it with its own time stamp, or leaves it undated; an epoch
// without one (a lone ZDA) dates no older position.
void NmeaDecoder::TakeFix(const std::optional<CivilDate>& date, int64_t nowMs)
{
    const FixState& f = epoch_.fields;
    CopyIfSet(f.altitudeSeaLevel, &state_.altitudeSeaLevel);
    CopyIfSet(f.altitudeEllipsoid, &state_.altitudeEllipsoid);
    CopyIfSet(f.speedKnots, &state_.speedKnots);
    CopyIfSet(f.headingDegrees, &state_.headingDegrees);
    if (!f.latitude.Has())
        return;
    state_.latitude = f.latitude;
    state_.longitude = f.longitude;
    if (date) {
        state_.utcTime.Set(UtcTimeOf(*date, *epoch_.timeOfDayMs), nowMs);
    } else {
        state_.utcTime.Clear();
    }
}

void NmeaDecoder::TakeQualityAndSatellites()
{
    const FixState& f = epoch_.fields;
    CopyIfSet(f.magneticVariation, &state_.magneticVariation);
    CopyIfSet(f.quality, &state_.quality);
    CopyIfSet(f.selection, &state_.selection);
    CopyIfSet(f.positionDilution, &state_.positionDilution);
    CopyIfSet(f.horizontalDilution, &state_.horizontalDilution);
    CopyIfSet(f.verticalDilution, &state_.verticalDilution);
    CopyIfSet(f.satelliteCount, &state_.satelliteCount);
    CopyIfSet(f.satellitesUsed, &state_.satellitesUsed);
    CopyIfSet(f.satellitesInView, &state_.satellitesInView);
}

std::string NmeaDecoder::Problem() const
{
    if (rejectedInARow_ > 0)
        return "sends sentences that are rejected (" + std::to_string(rejectedInARow_) +
               " since the last one taken): " + lastRejection_;
    return undated_ ? "gives positions without a date: none has come with a fix (an RMC with status A, or a ZDA "
                      "beside a fix)"
                    : "";
}

bool NmeaDecoder::EndEpoch(int64_t nowMs)
{
    if (!epoch_.open)
        return false;
    const std::optional<FixKind> kind = KindOfEpoch();
    if (kind)
        state_.kind.Set(*kind, nowMs);
    const bool fix = state_.kind.Has() && state_.kind.value != FixKind::None;
    const std::optional<CivilDate> date = DateOfEpoch(kind && *kind != FixKind::None);
    if (kind == FixKind::None)
        ForgetFix();
    if (fix)
        TakeFix(date, nowMs);
    if (kind == FixKind::None || (fix && epoch_.fields.latitude.Has()))
        undated_ = fix && !date;
    TakeQualityAndSatellites();

    ++counters_.epochs;
    epoch_ = Epoch{};
    return true;
}

}  // namespace kivlode::gpsid
