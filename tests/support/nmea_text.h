// Builds NMEA sentences for tests: the one checksum of every test's lines.
#pragma once

#include <cstdio>
#include <string>

namespace kivlode_test {

// "$" body "*" checksum.
inline std::string Sentence(const std::string& body)
{
    unsigned sum = 0;
    for (const char c : body)
        sum ^= static_cast<unsigned char>(c);
    char tail[4];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return "$" + body + tail;
}

// A sentence with the line end a receiver sends.
inline std::string NmeaLine(const std::string& body)
{
    return Sentence(body) + "\r\n";
}

// One epoch, GGA and RMC, of a fix at 12:00:SS, 50 N 8 E plus second / 1000
// degrees north.
inline std::string FixEpoch(int second)
{
    char time[16];
    std::snprintf(time, sizeof time, "1200%02d.00", second);
    char latitude[16];
    std::snprintf(latitude, sizeof latitude, "5000.%02d00", second * 6);  // 0.001 degree is 0.06 minutes
    return NmeaLine(std::string("GPGGA,") + time + "," + latitude + ",N,00800.0000,E,1,08,0.9,100.0,M,47.0,M,,") +
           NmeaLine(std::string("GPRMC,") + time + ",A," + latitude + ",N,00800.0000,E,3.5,45.0,150624,,,A");
}

}  // namespace kivlode_test
