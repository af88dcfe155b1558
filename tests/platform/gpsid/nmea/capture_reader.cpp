/*
 * Loads receiver captures as raw bytes and picks the timed position fixes out of gpsd's JSON
 * reports on them.
 */
#include "capture_reader.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace kivlode_test {

std::string ReadCapture(const std::string& name)
{
    // Binary mode keeps CR LF and stray bytes as recorded; a file that cannot be opened gives an
    // empty string.
    std::ifstream in(std::string(KIVLODE_NMEA_DIR) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<GpsdFix> ReadGpsdFixes(const std::string& name)
{
    std::vector<GpsdFix> fixes;
    std::istringstream lines(ReadCapture(name + ".chk"));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] != '{')
            continue;
        // Exceptions are off, so a broken line comes back discarded and is skipped.
        const auto report = nlohmann::json::parse(line, nullptr, false);
        if (report.is_discarded() || report.value("class", "") != "TPV" || report.value("mode", 0) < 2 ||
            !report.contains("time") || !report.contains("lat") || !report.contains("lon"))
            continue;
        fixes.push_back({report["time"].get<std::string>(), report["lat"].get<double>(), report["lon"].get<double>()});
    }
    return fixes;
}

}  // namespace kivlode_test
