/*
 * Checks through one table that BluetoothAddress accepts exactly six pairs of hex digits joined by
 * colons, returns them in upper case, and gives an empty optional for other text, even one with a
 * single trailing space.
 */
#include "launcher/bluetooth_address.h"

#include <gtest/gtest.h>

namespace kivlode::launcher {
namespace {

TEST(BluetoothAddress, TakesSixPairsOfHexDigitsInAnyCase)
{
    // The row ending in 555 has the right length, 17 characters, and five colons, so only a check
    // of where each pair stands refuses it.
    const struct {
        const char* text;
        const char* address;  // nullptr: not one
    } cases[] = {
        {"00:11:22:33:44:55", "00:11:22:33:44:55"},
        {"aa:bb:cc:dd:ee:ff", "AA:BB:CC:DD:EE:FF"},
        {"Aa:0b:C1:d2:E3:f4", "AA:0B:C1:D2:E3:F4"},
        {"00:11:22:33:44", nullptr},
        {"00:11:22:33:44:55:66", nullptr},
        {"00:11:22:33:44:5G", nullptr},
        {"00-11-22-33-44-55", nullptr},
        {"0:11:22:33:44:555", nullptr},
        {"00:11:22:33:44:55 ", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> address = BluetoothAddress(c.text);
        if (c.address)
            EXPECT_EQ(address, c.address) << c.text;
        else
            EXPECT_FALSE(address) << c.text;
    }
}

}  // namespace
}  // namespace kivlode::launcher
