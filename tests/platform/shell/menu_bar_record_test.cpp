/*
 * Feeds byte arrays to ParseMenuBarRecord and checks the fields or the refusal. A record is
 * little-endian 16-bit words: the menu id, the button count, then 14 bytes for each button, so two
 * buttons take 4 + 2 * 14 = 32 bytes. The other tests shorten, alter or extend that 32-byte
 * record.
 */
#include "platform/shell/menu_bar_record.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kivlode::shell::ParseMenuBarRecord;

// The program's menu bar record, byte for byte.
const std::vector<unsigned char> kProgramRecord = {0x66, 0x00, 0x02, 0x00, 0xFE, 0xFF, 0x40, 0x9C, 0x04, 0x00, 0x10,
                                                   0x00, 0x67, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFE, 0xFF, 0x41, 0x9C,
                                                   0x04, 0x00, 0x18, 0x00, 0x68, 0x00, 0x00, 0x00, 0x00, 0x00};

TEST(MenuBarRecordTest, ReadsTheProgramsRecord)
{
    auto record = ParseMenuBarRecord(kProgramRecord.data(), kProgramRecord.size());
    ASSERT_TRUE(record.has_value()) << "refused the " << kProgramRecord.size() << " bytes";
    EXPECT_EQ(record->menu, 102);
    ASSERT_EQ(record->buttons.size(), 2u);
    const auto& exit = record->buttons[0];
    EXPECT_EQ(exit.image, 0xFFFE);
    EXPECT_EQ(exit.command, 40000);
    EXPECT_EQ(exit.state, 4);
    EXPECT_EQ(exit.style, 0x10);
    EXPECT_EQ(exit.label, 103);
    // The button's last word is 0xFFFF, which reads as no popup; the 0 of the next button is a
    // real popup index.
    EXPECT_EQ(exit.popup, kivlode::shell::kNoPopup);
    const auto& help = record->buttons[1];
    EXPECT_EQ(help.command, 40001);
    EXPECT_EQ(help.style, 0x18);
    EXPECT_EQ(help.label, 104);
    EXPECT_EQ(help.popup, 0);
}

TEST(MenuBarRecordTest, RefusesTooFewBytesForTheButtonsItClaims)
{
    // 0, 1 and 3 do not fill the 4-byte head; 17 is one byte short of the first button's end at
    // 18, and 31 one short of the whole.
    for (size_t size : {0u, 1u, 3u, 17u, 31u})
        EXPECT_FALSE(ParseMenuBarRecord(kProgramRecord.data(), size).has_value()) << size;
    EXPECT_FALSE(ParseMenuBarRecord(nullptr, 32).has_value()) << "read 32 bytes at null";

    std::vector<unsigned char> claimsMany = kProgramRecord;
    // The count becomes 65535, which would need 4 + 65535 * 14 = 917494 bytes.
    claimsMany[2] = 0xFF;
    claimsMany[3] = 0xFF;
    const auto many = ParseMenuBarRecord(claimsMany.data(), claimsMany.size());
    // The message is evaluated just when the check fails, and then many does hold a value.
    EXPECT_FALSE(many.has_value()) << "read " << many->buttons.size() << " buttons from " << claimsMany.size()
                                   << " bytes";
}

TEST(MenuBarRecordTest, AcceptsNoButtonsAndIgnoresTrailingBytes)
{
    const unsigned char empty[] = {0x66, 0x00, 0x00, 0x00};
    auto none = ParseMenuBarRecord(empty, sizeof(empty));
    ASSERT_TRUE(none.has_value()) << "refused a record of no buttons";
    EXPECT_EQ(none->buttons.size(), 0u);

    std::vector<unsigned char> padded = kProgramRecord;
    padded.insert(padded.end(), {0, 0});
    auto record = ParseMenuBarRecord(padded.data(), padded.size());
    ASSERT_TRUE(record.has_value()) << "refused the record with " << padded.size() - kProgramRecord.size()
                                    << " bytes after it";
    EXPECT_EQ(record->buttons.size(), 2u);
}

}  // namespace
