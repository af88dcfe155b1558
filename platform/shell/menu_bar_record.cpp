/*
 * Decodes a menu bar record from raw bytes: a header with the menu and the button count, then
 * seven words for each button. The size is checked against the count before the loop, so the reads
 * in it need no checks of their own.
 */
#include "platform/shell/menu_bar_record.h"

namespace kivlode::shell {

namespace {

constexpr size_t kHeaderWords = 2;
constexpr size_t kButtonWords = 7;

uint16_t Word(const unsigned char* bytes, size_t index)
{
    return static_cast<uint16_t>(bytes[2 * index] | (bytes[2 * index + 1] << 8));
}

}  // namespace

std::optional<MenuBarRecord> ParseMenuBarRecord(const void* data, size_t size)
{
    if (data == nullptr || size < 2 * kHeaderWords)
        return std::nullopt;
    auto bytes = static_cast<const unsigned char*>(data);
    MenuBarRecord record{Word(bytes, 0), {}};
    size_t count = Word(bytes, 1);
    // Two buttons need 2 * (2 + 7 * 2) = 32 bytes. Extra bytes at the end are ignored.
    if (size < 2 * (kHeaderWords + kButtonWords * count))
        return std::nullopt;
    for (size_t i = 0; i < count; ++i) {
        size_t w = kHeaderWords + kButtonWords * i;
        // Word w + 5 is reserved.
        record.buttons.push_back(MenuBarButton{Word(bytes, w), Word(bytes, w + 1), Word(bytes, w + 2),
                                               Word(bytes, w + 3), Word(bytes, w + 4), Word(bytes, w + 6)});
    }
    return record;
}

}  // namespace kivlode::shell
