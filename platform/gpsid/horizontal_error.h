// A fix's horizontal uncertainty in metres (95%) and the horizontal
// dilution of precision it goes with. Pure code.
#pragma once

namespace kivlode::gpsid {

// gpsd's nominal range errors: its eph of an NMEA receiver is the HDOP times
// 19 m, or 4.75 m with differential corrections (the reports beside the
// receiver captures show both). The same figures here, so that an NMEA
// receiver read directly and one read through gpsd give the same uncertainty.
inline constexpr double kNominalUereMetres = 19.0;
inline constexpr double kNominalDgpsUereMetres = 4.75;

inline double NominalUereMetres(bool dgps)
{
    return dgps ? kNominalDgpsUereMetres : kNominalUereMetres;
}

inline double HorizontalErrorMetres(double hdop, bool dgps)
{
    return hdop * NominalUereMetres(dgps);
}

// The HDOP that gives errorMetres back: how the driver's position record,
// which has no field for an error in metres, carries gpsd's own estimate.
inline double EquivalentHdop(double errorMetres, bool dgps)
{
    return errorMetres / NominalUereMetres(dgps);
}

}  // namespace kivlode::gpsid
