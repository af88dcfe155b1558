// The decoders' counters as a failed check shows them.
#pragma once

#include <string>

#include "platform/gpsid/driver_state.h"

namespace kivlode_test {

// Puts every figure after its label on a single line, so that a mismatch in one counter is read
// beside the others, such as a missing sentence beside a checksum error.
inline std::string CountersText(const kivlode::gpsid::InputCounters& c)
{
    return "sentences " + std::to_string(c.sentences) + ", ignored " + std::to_string(c.ignored) +
           ", checksum errors " + std::to_string(c.checksumErrors) + ", malformed " + std::to_string(c.malformed) +
           ", overlong " + std::to_string(c.overlong) + ", garbage " + std::to_string(c.garbage) + ", epochs " +
           std::to_string(c.epochs);
}

}  // namespace kivlode_test
