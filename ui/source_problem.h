// What the guidance screen shows in place of the current location when the
// GPS source setting can never work: zeros would only look like a fix.
#pragma once

#include <windows.h>

// TRUE, with the text in text, when the setting cannot be used; FALSE,
// text untouched, when it is fine (whether or not a fix has come).
BOOL FormatUnusableSource(WCHAR* text, size_t capacity);
