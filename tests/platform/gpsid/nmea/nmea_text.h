// Builds NMEA lines for tests.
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

}  // namespace kivlode_test
