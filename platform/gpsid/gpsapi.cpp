// The driver's calls: a table of open devices, each with its own source.
#include "platform/gpsid/gpsapi.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/ce/report.h"
#include "platform/gpsid/device.h"
#include "platform/gpsid/gpsid_counters.h"
#include "platform/gpsid/gpsid_source_state.h"
#include "platform/gpsid/horizontal_error.h"
#include "platform/gpsid/source_state.h"
#include "platform/gpsid/time/civil_date.h"

namespace kivlode::gpsid {
namespace {

// Never destroyed: the program does not wait for its worker, which may
// still poll while the process runs its exit.
std::mutex& devicesGuard = *new std::mutex;
// Guarded by devicesGuard, as is nextHandle. The table shares ownership of each device with the
// calls that are using it, so removing an entry cannot free a device in the middle of a call.
std::map<HANDLE, std::shared_ptr<Device>>& devices = *new std::map<HANDLE, std::shared_ptr<Device>>;
// A handle is only a key into the table, not a kernel object, so nothing but the calls below can
// make sense of it.
uintptr_t nextHandle = 0x47500000;

// Returns a share in the device rather than a bare pointer: the lock is gone once this returns,
// and another thread may close the handle at once. Null for a handle that was never given out or
// is already closed.
std::shared_ptr<Device> Find(HANDLE handle)
{
    std::lock_guard<std::mutex> lock(devicesGuard);
    const auto it = devices.find(handle);
    return it == devices.end() ? nullptr : it->second;
}

// One message for each bad setting text, however often it is opened.
void ReportBadSetting(const std::wstring& origin, const std::wstring& text, const std::wstring& problem)
{
    // Keyed by the text alone, so the same text from a second origin stays quiet. The lock covers
    // only the set and is released before the message goes out, so a slow report holds up no other
    // thread here.
    static std::mutex guard;
    static std::set<std::wstring> reported;
    {
        std::lock_guard<std::mutex> lock(guard);
        if (!reported.insert(text).second)
            return;
    }
    kivlode::ce::ReportProblem(L"GPS", L"the GPS source set by " + origin + L" is not usable: " + problem);
}

// The setting in force, parsed and looked for; on failure *problem says why.
bool JudgeSetting(SourceSetting* setting, std::wstring* origin, std::wstring* text, std::wstring* problem)
{
    *text = ReadSourceSettingText(origin);
    // The order matters: SourceIsThere sees only a setting that has parsed. *text is filled before
    // either check, so a caller can name the bad text after a failure.
    return ParseSourceSetting(*text, setting, problem) && SourceIsThere(*setting, problem);
}

// What is young enough to be given out.
struct Freshness {
    // Must come from the same clock as the receivedMs stamps.
    int64_t nowMs;
    // Wider than the caller's DWORD, so that even 0xFFFFFFFF stays a large positive age instead of
    // turning into -1, which would make everything stale.
    int64_t maximumAgeMs;

    template <typename T>
    bool operator()(const Stamped<T>& field) const
    {
        // The limit is inclusive: with a maximum age of 2000, a field received at 10000 is still
        // given out at 12000 but not at 12001. A field never received is not fresh at any age.
        return field.FreshAt(nowMs, maximumAgeMs);
    }
};

// Copies a fresh value; the valid flag it earns, or 0.
template <typename T, typename Target>
DWORD CopyFresh(const Freshness& fresh, const Stamped<T>& field, Target* to, DWORD flag)
{
    // A stale field leaves the target alone, so it keeps the zero that FillPosition wrote there.
    if (!fresh(field))
        return 0;
    *to = field.value;
    return flag;
}

DWORD FillUtcTime(const FixState& s, const Freshness& fresh, GPS_POSITION* p)
{
    if (!fresh(s.utcTime))
        return 0;
    const UtcTime& t = s.utcTime.value;
    p->stUTCTime.wYear = static_cast<WORD>(t.year);
    p->stUTCTime.wMonth = static_cast<WORD>(t.month);
    p->stUTCTime.wDayOfWeek = static_cast<WORD>(DayOfWeek(t.year, t.month, t.day));
    p->stUTCTime.wDay = static_cast<WORD>(t.day);
    p->stUTCTime.wHour = static_cast<WORD>(t.hour);
    p->stUTCTime.wMinute = static_cast<WORD>(t.minute);
    p->stUTCTime.wSecond = static_cast<WORD>(t.second);
    p->stUTCTime.wMilliseconds = static_cast<WORD>(t.millisecond);
    return GPS_VALID_UTC_TIME;
}

// Where the receiver is and how it moves.
DWORD FillPlaceAndMotion(const FixState& s, const Freshness& fresh, GPS_POSITION* p)
{
    DWORD valid = 0;
    // Both coordinates or neither: one fresh coordinate beside a missing one is no place.
    if (fresh(s.latitude) && fresh(s.longitude)) {
        p->dblLatitude = s.latitude.value;
        p->dblLongitude = s.longitude.value;
        valid |= GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE;
    }
    valid |= CopyFresh(fresh, s.speedKnots, &p->flSpeed, GPS_VALID_SPEED);
    valid |= CopyFresh(fresh, s.headingDegrees, &p->flHeading, GPS_VALID_HEADING);
    valid |= CopyFresh(fresh, s.magneticVariation, &p->dblMagneticVariation, GPS_VALID_MAGNETIC_VARIATION);
    valid |= CopyFresh(fresh, s.altitudeSeaLevel, &p->flAltitudeWRTSeaLevel, GPS_VALID_ALTITUDE_WRT_SEA_LEVEL);
    valid |= CopyFresh(fresh, s.altitudeEllipsoid, &p->flAltitudeWRTEllipsoid, GPS_VALID_ALTITUDE_WRT_ELLIPSOID);
    return valid;
}

// Quality, type and selection have no valid flags: stale, they read as
// unknown (zero).
void FillFixDescription(const FixState& s, const Freshness& fresh, GPS_POSITION* p)
{
    if (fresh(s.quality)) {
        p->FixQuality = s.quality.value == FixQuality::Dgps  ? GPS_FIX_QUALITY_DGPS
                        : s.quality.value == FixQuality::Gps ? GPS_FIX_QUALITY_GPS
                                                             : GPS_FIX_QUALITY_UNKNOWN;
    }
    if (fresh(s.kind)) {
        p->FixType = s.kind.value == FixKind::ThreeD ? GPS_FIX_3D
                     : s.kind.value == FixKind::TwoD ? GPS_FIX_2D
                                                     : GPS_FIX_UNKNOWN;
    }
    if (fresh(s.selection)) {
        p->SelectionType =
            s.selection.value == FixSelection::Manual ? GPS_FIX_SELECTION_MANUAL : GPS_FIX_SELECTION_AUTO;
    }
}

// gpsd's own error estimate, where it gives one, goes out as the HDOP that
// the nominal range error turns back into it (horizontal_error.h); after
// FillFixDescription, whose quality says which error that is.
DWORD FillDilutions(const FixState& s, const Freshness& fresh, GPS_POSITION* p)
{
    // The single | evaluates both copies; a || would skip the second whenever the first succeeded.
    DWORD valid = CopyFresh(fresh, s.positionDilution, &p->flPositionDilutionOfPrecision,
                            GPS_VALID_POSITION_DILUTION_OF_PRECISION) |
                  CopyFresh(fresh, s.verticalDilution, &p->flVerticalDilutionOfPrecision,
                            GPS_VALID_VERTICAL_DILUTION_OF_PRECISION);
    // A fresh estimate wins even when a received HDOP is fresh too; that one is used only when the
    // estimate is missing or stale.
    if (fresh(s.horizontalErrorMetres)) {
        // Reads the quality back from the record, not from the state, so a stale quality counts as
        // not differential.
        p->flHorizontalDilutionOfPrecision =
            static_cast<float>(EquivalentHdop(s.horizontalErrorMetres.value, p->FixQuality == GPS_FIX_QUALITY_DGPS));
        return valid | GPS_VALID_HORIZONTAL_DILUTION_OF_PRECISION;
    }
    return valid | CopyFresh(fresh, s.horizontalDilution, &p->flHorizontalDilutionOfPrecision,
                             GPS_VALID_HORIZONTAL_DILUTION_OF_PRECISION);
}

DWORD FillSatellites(const FixState& s, const Freshness& fresh, GPS_POSITION* p)
{
    // The count has a stamp of its own, so it can be valid while the list of satellites used is
    // not, and the other way round.
    DWORD valid = CopyFresh(fresh, s.satelliteCount, &p->dwSatelliteCount, GPS_VALID_SATELLITE_COUNT);
    if (fresh(s.satellitesUsed)) {
        const SatellitesUsed& used = s.satellitesUsed.value;
        // Relies on count being at most kMaxSatellites, which must not exceed GPS_MAX_SATELLITES;
        // both are 12. With 3 satellites used, entries 3 to 11 stay zero.
        for (int i = 0; i < used.count; ++i)
            p->rgdwSatellitesUsedPRNs[i] = used.prns[i];
        valid |= GPS_VALID_SATELLITES_USED_PRNS;
    }
    if (fresh(s.satellitesInView)) {
        const SatellitesInView& view = s.satellitesInView.value;
        p->dwSatellitesInView = static_cast<DWORD>(view.count);
        for (int i = 0; i < view.count; ++i) {
            p->rgdwSatellitesInViewPRNs[i] = view.list[i].prn;
            p->rgdwSatellitesInViewElevation[i] = view.list[i].elevation;
            p->rgdwSatellitesInViewAzimuth[i] = view.list[i].azimuth;
            p->rgdwSatellitesInViewSignalToNoiseRatio[i] = view.list[i].snr;
        }
        // The list is stamped as a whole, so its five flags are earned together, even by an empty
        // list, which is valid with a count of 0.
        valid |= GPS_VALID_SATELLITES_IN_VIEW | GPS_VALID_SATELLITES_IN_VIEW_PRNS |
                 GPS_VALID_SATELLITES_IN_VIEW_ELEVATION | GPS_VALID_SATELLITES_IN_VIEW_AZIMUTH |
                 GPS_VALID_SATELLITES_IN_VIEW_SIGNAL_TO_NOISE_RATIO;
    }
    return valid;
}

void FillPosition(const FixState& s, int64_t nowMs, int64_t maximumAgeMs, GPS_POSITION* p)
{
    // Clears from offset 8 to the end, 336 of the 344 bytes, and spares the version and size that
    // the caller set. This has to come first: the fill functions skip stale fields and count on
    // finding zeros there.
    std::memset(reinterpret_cast<char*>(p) + offsetof(GPS_POSITION, dwValidFields), 0,
                sizeof(GPS_POSITION) - offsetof(GPS_POSITION, dwValidFields));
    const Freshness fresh{nowMs, maximumAgeMs};
    DWORD valid = FillUtcTime(s, fresh, p);
    valid |= FillPlaceAndMotion(s, fresh, p);
    FillFixDescription(s, fresh, p);
    valid |= FillDilutions(s, fresh, p);
    valid |= FillSatellites(s, fresh, p);
    p->dwValidFields = valid;
}

}  // namespace
}  // namespace kivlode::gpsid

using namespace kivlode::gpsid;

// Returns null on failure. The setting is read anew for each open, so a changed one takes effect
// with the next device.
HANDLE GPSOpenDevice(HANDLE newDataEvent, HANDLE, const WCHAR* name, DWORD flags)
{
    if (name || flags) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    SourceSetting setting;
    std::wstring origin, text, problem;
    if (!JudgeSetting(&setting, &origin, &text, &problem)) {
        ReportBadSetting(origin, text, problem);
        SetLastError(ERROR_BAD_CONFIGURATION);
        return nullptr;
    }
    // The driver's own reference: the caller may close its handle first.
    HANDLE newData = nullptr;
    // The copy carries only the right to change the event's state, which is all that signalling
    // needs. Without an event from the caller, newData stays null.
    if (newDataEvent && !DuplicateHandle(GetCurrentProcess(), newDataEvent, GetCurrentProcess(), &newData,
                                         EVENT_MODIFY_STATE, FALSE, 0)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Noted before the device is made, so this first state cannot overwrite one noted after its
    // source has started.
    NoteSourceState(GPS_SOURCE_WAITING, L"no data from " + SourcePlace(setting), origin);
    auto device = std::make_shared<Device>(setting, newData);
    if (!device->Started())
        return nullptr;
    // Locked only now, so that starting a source does not hold up calls on other devices. A device
    // that did not start never gets a handle.
    std::lock_guard<std::mutex> lock(devicesGuard);
    const HANDLE handle = reinterpret_cast<HANDLE>(nextHandle);
    nextHandle += 4;
    devices[handle] = std::move(device);
    return handle;
}

// Returns its error code directly. The handle is judged before the arguments, so a bad handle with
// a null position gives ERROR_INVALID_HANDLE.
DWORD GPSGetPosition(HANDLE device, GPS_POSITION* position, DWORD maximumAgeMs, DWORD flags)
{
    const std::shared_ptr<Device> open = Find(device);
    if (!open)
        return ERROR_INVALID_HANDLE;
    // Checked before anything is written, as the fill covers the full record whatever size the
    // caller really has.
    if (!position || position->dwVersion != GPS_VERSION_1 || position->dwSize != GPS_POSITION_SIZE || flags)
        return ERROR_INVALID_PARAMETER;
    FixState state;
    open->Read(&state, nullptr, nullptr, nullptr);
    // Works on the local copy of the state. Success does not mean a fix: when nothing is young
    // enough, the call still succeeds with dwValidFields at 0.
    FillPosition(state, NowMs(), maximumAgeMs, position);
    return ERROR_SUCCESS;
}

DWORD GPSCloseDevice(HANDLE device)
{
    // Declared outside the locked block, so that if this is the last share, the device is
    // destroyed after the table's lock is released.
    std::shared_ptr<Device> closing;
    {
        std::lock_guard<std::mutex> lock(devicesGuard);
        const auto it = devices.find(device);
        if (it == devices.end())
            return ERROR_INVALID_HANDLE;
        // Taken out under the lock, so of two threads closing the same handle one gets the device
        // and the other ERROR_INVALID_HANDLE.
        closing = std::move(it->second);
        devices.erase(it);
    }
    // The source thread ends here, unless a GPSGetPosition still holds it.
    SetEvent(closing->stop);
    return ERROR_SUCCESS;
}

DWORD GPSGetNewDataCount(HANDLE device, ULONGLONG* count)
{
    const std::shared_ptr<Device> open = Find(device);
    if (!open)
        return ERROR_INVALID_HANDLE;
    if (!count)
        return ERROR_INVALID_PARAMETER;
    *count = open->NewDataCount();
    return ERROR_SUCCESS;
}

DWORD GPSGetInputCounters(HANDLE device, GPS_INPUT_COUNTERS* counters)
{
    const std::shared_ptr<Device> open = Find(device);
    if (!open)
        return ERROR_INVALID_HANDLE;
    if (!counters)
        return ERROR_INVALID_PARAMETER;
    // Handed over below by position, so the order there must stay that of the fields of
    // GPS_INPUT_COUNTERS.
    InputCounters c;
    uint64_t connections = 0, outages = 0;
    open->Read(nullptr, &c, &connections, &outages);
    *counters = GPS_INPUT_COUNTERS{c.sentences, c.ignored, c.checksumErrors, c.malformed, c.overlong,
                                   c.garbage,   c.epochs,  connections,      outages};
    return ERROR_SUCCESS;
}

// Answers with or without an open device: first from the state last noted, else by judging the
// setting on the spot.
DWORD GPSGetSourceState(GPS_SOURCE_STATE* state)
{
    if (!state || state->dwSize != sizeof(GPS_SOURCE_STATE))
        return ERROR_INVALID_PARAMETER;
    bool open = false;
    {
        std::lock_guard<std::mutex> lock(devicesGuard);
        // A noted state counts only while some device is open; otherwise the state of a source
        // already closed could be given out as current.
        open = !devices.empty();
    }
    if (open && NotedSourceState(state))
        return ERROR_SUCCESS;
    SourceSetting setting;
    std::wstring origin, text, problem;
    // Judged afresh at each call and, unlike in GPSOpenDevice, without reporting a bad setting:
    // the caller gets the problem as the cause.
    const bool usable = JudgeSetting(&setting, &origin, &text, &problem);
    state->dwCondition = usable ? GPS_SOURCE_WAITING : GPS_SOURCE_UNUSABLE;
    CopySourceText(usable ? L"no device opened yet" : problem, state->szCause);
    CopySourceText(origin, state->szOrigin);
    return ERROR_SUCCESS;
}
