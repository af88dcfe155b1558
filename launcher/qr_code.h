#pragma once
#include <string>

namespace kivlode::launcher {

// The text as a QR code for a terminal: two rows of modules a line, in
// Unicode half blocks, dark on a light ground set by ANSI colours (so it
// reads the same on a dark and on a light terminal), with its quiet zone
// of four modules. "" when the text cannot be encoded.
std::string QrCodeForTerminal(const std::string& text);

}  // namespace kivlode::launcher
