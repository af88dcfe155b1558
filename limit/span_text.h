#pragma once
// How long a parking limit has left, as a person reads it.
#include <string>

namespace kivlode::limit {

// A span in its two largest units: "2 d 3 h", "1 h 20 min", "4 min 10 s",
// "12 s".
std::string SpanText(long seconds);

}  // namespace kivlode::limit
