#pragma once
// One recorder a user: a second (the autostart entry's beside one started
// by hand) would record each departure twice.
#include <string>

namespace kivlode::car {

enum class RecorderLock { kTaken, kHeld, kFailed };

// Takes the user's recorder lock for the life of the process; when it is
// not taken, *why says who holds it or what failed.
RecorderLock TakeRecorderLock(std::string* why);

}  // namespace kivlode::car
