// The receiver captures and gpsd's own reports of them.
#pragma once

#include <string>
#include <vector>

namespace kivlode_test {

struct GpsdFix {
    std::string time;  // as gpsd wrote it: "2026-11-22T09:53:05.802Z"
    double latitude;
    double longitude;
};

std::string ReadCapture(const std::string& name);
// The fixes (mode 2 or 3 with a time and a position) gpsd reported for a
// capture, in the order of its .chk file.
std::vector<GpsdFix> ReadGpsdFixes(const std::string& name);

}  // namespace kivlode_test
