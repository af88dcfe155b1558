#pragma once
// kivLODE's own Wine prefix: where it is, and made whole before a run.
#include "launcher/settings.h"

#include <string>

namespace kivlode::launcher {

// KIVLODE_PREFIX, else $XDG_DATA_HOME/kivlode/wine (~/.local/share/...): a
// path that cannot be used ends the start with 2, in words, before Wine.
std::string PrefixPath();

// Sets the environment every Wine process of the launcher runs with.
void SetWineEnvironment(const std::string& prefix);

// The prefix made or checked, once for starts at once, with the screen's
// settings when a screen is given (a run that may open a window). Ends the
// start with 2 where no prefix may be made, 69 when Wine fails in it, 128 +
// the signal when interrupted, leaving no half prefix.
void PreparePrefix(const std::string& prefix, const Screen* screen);

}  // namespace kivlode::launcher
