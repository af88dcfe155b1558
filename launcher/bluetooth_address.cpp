/*
 * Tests a text character by character against the form of six pairs and gives back an upper-case
 * copy, or nothing at the first character that does not fit.
 */
#include "launcher/bluetooth_address.h"

#include <cctype>

namespace kivlode::launcher {

std::optional<std::string> BluetoothAddress(std::string_view text)
{
    if (text.size() != 17)
        return std::nullopt;
    std::string address;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Colons belong at 2, 5, 8, 11 and 14, and a hex digit at each other position.
        const bool colon_here = i % 3 == 2;
        if (colon_here ? c != ':' : !std::isxdigit(c))
            return std::nullopt;
        address += static_cast<char>(std::toupper(c));
    }
    return address;
}

}  // namespace kivlode::launcher
