#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kivlode::launcher {

// Six pairs of hex digits joined by colons, in any case: the address in
// upper case, as BlueZ writes it; nothing when the text is not one.
std::optional<std::string> BluetoothAddress(std::string_view text);

inline constexpr std::string_view kBluetoothAddressForm =
    "a Bluetooth address is six pairs of hex digits, "
    "such as 00:11:22:33:44:55";

}  // namespace kivlode::launcher
