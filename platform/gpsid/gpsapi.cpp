// The driver's calls: a table of open devices, each with its own source.
#include "platform/gpsid/gpsapi.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/gpsid/device.h"
#include "platform/gpsid/gpsid_counters.h"

namespace gpsid {
namespace {

// Never destroyed: the program does not wait for its worker, which may
// still poll while the process runs its exit.
std::mutex& devicesGuard = *new std::mutex;
std::map<HANDLE, std::shared_ptr<Device>>& devices = *new std::map<HANDLE, std::shared_ptr<Device>>;
uintptr_t nextHandle = 0x47500000;

std::shared_ptr<Device> Find(HANDLE handle)
{
    std::lock_guard<std::mutex> lock(devicesGuard);
    const auto it = devices.find(handle);
    return it == devices.end() ? nullptr : it->second;
}

// One message for each bad setting text, however often it is opened.
void ReportBadSetting(const std::string& origin, const std::wstring& text, const std::string& problem)
{
    static std::mutex guard;
    static std::set<std::wstring> reported;
    std::lock_guard<std::mutex> lock(guard);
    if (!reported.insert(text).second) return;
    const std::string line = "kivLODE GPS: the GPS source set by " + origin + " is not usable: " + problem + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

void FillPosition(const FixState& s, int64_t nowMs, int64_t maximumAgeMs, GPS_POSITION* p)
{
    std::memset(reinterpret_cast<char*>(p) + offsetof(GPS_POSITION, dwValidFields), 0,
                sizeof(GPS_POSITION) - offsetof(GPS_POSITION, dwValidFields));
    auto fresh = [&](const auto& field) { return field.FreshAt(nowMs, maximumAgeMs); };
    DWORD valid = 0;
    if (fresh(s.utcTime)) {
        const UtcTime& t = s.utcTime.value;
        p->stUTCTime.wYear = static_cast<WORD>(t.year);
        p->stUTCTime.wMonth = static_cast<WORD>(t.month);
        p->stUTCTime.wDayOfWeek = static_cast<WORD>(DayOfWeek(t.year, t.month, t.day));
        p->stUTCTime.wDay = static_cast<WORD>(t.day);
        p->stUTCTime.wHour = static_cast<WORD>(t.hour);
        p->stUTCTime.wMinute = static_cast<WORD>(t.minute);
        p->stUTCTime.wSecond = static_cast<WORD>(t.second);
        p->stUTCTime.wMilliseconds = static_cast<WORD>(t.millisecond);
        valid |= GPS_VALID_UTC_TIME;
    }
    if (fresh(s.latitude) && fresh(s.longitude)) {
        p->dblLatitude = s.latitude.value;
        p->dblLongitude = s.longitude.value;
        valid |= GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE;
    }
    if (fresh(s.speedKnots)) {
        p->flSpeed = s.speedKnots.value;
        valid |= GPS_VALID_SPEED;
    }
    if (fresh(s.headingDegrees)) {
        p->flHeading = s.headingDegrees.value;
        valid |= GPS_VALID_HEADING;
    }
    if (fresh(s.magneticVariation)) {
        p->dblMagneticVariation = s.magneticVariation.value;
        valid |= GPS_VALID_MAGNETIC_VARIATION;
    }
    if (fresh(s.altitudeSeaLevel)) {
        p->flAltitudeWRTSeaLevel = s.altitudeSeaLevel.value;
        valid |= GPS_VALID_ALTITUDE_WRT_SEA_LEVEL;
    }
    if (fresh(s.altitudeEllipsoid)) {
        p->flAltitudeWRTEllipsoid = s.altitudeEllipsoid.value;
        valid |= GPS_VALID_ALTITUDE_WRT_ELLIPSOID;
    }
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
        p->SelectionType = s.selection.value == FixSelection::Manual ? GPS_FIX_SELECTION_MANUAL
                                                                     : GPS_FIX_SELECTION_AUTO;
    }
    if (fresh(s.positionDilution)) {
        p->flPositionDilutionOfPrecision = s.positionDilution.value;
        valid |= GPS_VALID_POSITION_DILUTION_OF_PRECISION;
    }
    if (fresh(s.horizontalDilution)) {
        p->flHorizontalDilutionOfPrecision = s.horizontalDilution.value;
        valid |= GPS_VALID_HORIZONTAL_DILUTION_OF_PRECISION;
    }
    if (fresh(s.verticalDilution)) {
        p->flVerticalDilutionOfPrecision = s.verticalDilution.value;
        valid |= GPS_VALID_VERTICAL_DILUTION_OF_PRECISION;
    }
    if (fresh(s.satelliteCount)) {
        p->dwSatelliteCount = s.satelliteCount.value;
        valid |= GPS_VALID_SATELLITE_COUNT;
    }
    if (fresh(s.satellitesUsed)) {
        for (int i = 0; i < s.satellitesUsed.value.count; ++i) p->rgdwSatellitesUsedPRNs[i] = s.satellitesUsed.value.prns[i];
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
        valid |= GPS_VALID_SATELLITES_IN_VIEW | GPS_VALID_SATELLITES_IN_VIEW_PRNS |
                 GPS_VALID_SATELLITES_IN_VIEW_ELEVATION | GPS_VALID_SATELLITES_IN_VIEW_AZIMUTH |
                 GPS_VALID_SATELLITES_IN_VIEW_SIGNAL_TO_NOISE_RATIO;
    }
    p->dwValidFields = valid;
}

}  // namespace
}  // namespace gpsid

using namespace gpsid;

HANDLE GPSOpenDevice(HANDLE newDataEvent, HANDLE, const WCHAR* name, DWORD flags)
{
    if (name || flags) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string origin;
    const std::wstring text = ReadSourceSettingText(&origin);
    SourceSetting setting;
    std::string problem;
    if (!ParseSourceSetting(text, &setting, &problem)) {
        ReportBadSetting(origin, text, problem);
        SetLastError(ERROR_BAD_CONFIGURATION);
        return nullptr;
    }
    // The driver's own reference: the caller may close its handle first.
    HANDLE newData = nullptr;
    if (newDataEvent && !DuplicateHandle(GetCurrentProcess(), newDataEvent, GetCurrentProcess(), &newData,
                                         EVENT_MODIFY_STATE, FALSE, 0)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto device = std::make_shared<Device>(setting, newData);
    if (!device->Started()) return nullptr;
    std::lock_guard<std::mutex> lock(devicesGuard);
    const HANDLE handle = reinterpret_cast<HANDLE>(nextHandle);
    nextHandle += 4;
    devices[handle] = std::move(device);
    return handle;
}

DWORD GPSGetPosition(HANDLE device, GPS_POSITION* position, DWORD maximumAgeMs, DWORD flags)
{
    const std::shared_ptr<Device> open = Find(device);
    if (!open) return ERROR_INVALID_HANDLE;
    if (!position || position->dwVersion != GPS_VERSION_1 || position->dwSize != GPS_POSITION_SIZE || flags)
        return ERROR_INVALID_PARAMETER;
    FixState state;
    open->Read(&state, nullptr, nullptr, nullptr);
    FillPosition(state, NowMs(), maximumAgeMs, position);
    return ERROR_SUCCESS;
}

DWORD GPSCloseDevice(HANDLE device)
{
    std::shared_ptr<Device> closing;
    {
        std::lock_guard<std::mutex> lock(devicesGuard);
        const auto it = devices.find(device);
        if (it == devices.end()) return ERROR_INVALID_HANDLE;
        closing = std::move(it->second);
        devices.erase(it);
    }
    // The source thread ends here, unless a GPSGetPosition still holds it.
    SetEvent(closing->stop);
    return ERROR_SUCCESS;
}

DWORD GPSGetInputCounters(HANDLE device, GPS_INPUT_COUNTERS* counters)
{
    const std::shared_ptr<Device> open = Find(device);
    if (!open) return ERROR_INVALID_HANDLE;
    if (!counters) return ERROR_INVALID_PARAMETER;
    InputCounters c;
    uint64_t connections = 0, outages = 0;
    open->Read(nullptr, &c, &connections, &outages);
    *counters = GPS_INPUT_COUNTERS{c.sentences, c.ignored,  c.checksumErrors, c.malformed, c.overlong,
                                   c.garbage,   c.epochs,   connections,      outages};
    return ERROR_SUCCESS;
}
