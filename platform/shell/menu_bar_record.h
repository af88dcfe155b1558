// The menu bar record of a resource file (RCDATA): little-endian words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kivlode::shell {

constexpr uint16_t kNoPopup = 0xFFFF;

struct MenuBarButton {
    uint16_t image;
    uint16_t command;
    uint16_t state;
    uint16_t style;
    uint16_t label;  // string number
    uint16_t popup;  // index into the menu, or kNoPopup
};

struct MenuBarRecord {
    uint16_t menu;  // menu whose popups the buttons open
    std::vector<MenuBarButton> buttons;
};

// Empty when the bytes are too few for the number of buttons they claim.
std::optional<MenuBarRecord> ParseMenuBarRecord(const void* bytes, size_t size);

}  // namespace kivlode::shell
