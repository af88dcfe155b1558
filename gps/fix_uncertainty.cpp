/*
 * Turns a fix's HDOP into whole centimetres, keeping 0 for "not known".
 */
#include "gps/fix_uncertainty.h"

#include <cmath>

#include "platform/gpsid/horizontal_error.h"

// Far beyond any fix worth keeping, and within a DWORD.
static constexpr double MOST_UNCERTAINTY_CM = 1e9;

DWORD FixUncertaintyCm(const GPS_POSITION& fix)
{
    if (!(fix.dwValidFields & GPS_VALID_HORIZONTAL_DILUTION_OF_PRECISION))
        return 0;
    const double hdop = fix.flHorizontalDilutionOfPrecision;
    if (!std::isfinite(hdop) || hdop <= 0)
        return 0;
    const double metres = kivlode::gpsid::HorizontalErrorMetres(hdop, fix.FixQuality == GPS_FIX_QUALITY_DGPS);
    // Capped while still a double, since converting a value too large for a DWORD is undefined;
    // 7.5 metres becomes 750.
    const double centimetres = std::fmin(std::round(metres * 100), MOST_UNCERTAINTY_CM);
    // A known error never rounds down to 0.
    return centimetres < 1 ? 1 : static_cast<DWORD>(centimetres);
}
