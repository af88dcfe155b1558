// The security that the program's named objects are made with.
#pragma once

#include <windows.h>

namespace kivlode::ce {

// Full access for the user and the system, at medium integrity: an elevated
// and a normal process of the same user both open what either made. The
// default of an elevated token grants only administrators, at high
// integrity, and so refuses the user's normal processes. Null when the
// user's identity cannot be read (the system's default then applies).
SECURITY_ATTRIBUTES* SharedObjectSecurity();

}  // namespace kivlode::ce
