/*
 * Checks RegistryGetDWORD against real values under a scratch key of the current user. The fixture
 * deletes and recreates that key before each test and deletes it afterwards, so values from one
 * test cannot answer the next. The tests look at both the HRESULT and the output field, because a
 * failed read has to leave the field as it was.
 */
#include "platform/shell/shell.h"

#include <gtest/gtest.h>

namespace {

constexpr wchar_t kTestKey[] = L"Software\\kivLODE\\Tests\\RegistryGetDWORD";

class RegistryGetDWORDTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Clears what an interrupted run may have left; the result is ignored since the key is
        // normally absent.
        RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kTestKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override
    {
        RegCloseKey(key_);
        RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
    }
    void Set(LPCWSTR name, DWORD type, const void* bytes, DWORD size)
    {
        ASSERT_EQ(RegSetValueExW(key_, name, 0, type, static_cast<const BYTE*>(bytes), size), ERROR_SUCCESS);
    }
    HKEY key_ = nullptr;
};

TEST_F(RegistryGetDWORDTest, CopiesADwordFromTheOpenKey)
{
    DWORD stored = 2024;
    Set(L"TimeYear", REG_DWORD, &stored, sizeof(stored));
    DWORD field = 7;
    EXPECT_EQ(RegistryGetDWORD(key_, nullptr, L"TimeYear", &field), S_OK);
    EXPECT_EQ(field, 2024u);
}

TEST_F(RegistryGetDWORDTest, ReadsThroughASubKey)
{
    HKEY child = nullptr;
    ASSERT_EQ(RegCreateKeyExW(key_, L"Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr), ERROR_SUCCESS);
    DWORD stored = 0xDEADBEEF;
    ASSERT_EQ(RegSetValueExW(child, L"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&stored), sizeof(stored)),
              ERROR_SUCCESS);
    RegCloseKey(child);
    DWORD field = 0;
    EXPECT_EQ(RegistryGetDWORD(key_, L"Child", L"v", &field), S_OK);
    EXPECT_EQ(field, 0xDEADBEEFu);
}

TEST_F(RegistryGetDWORDTest, LeavesTheFieldUntouchedWhenTheValueIsNotADword)
{
    const wchar_t text[] = L"12";
    const BYTE eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const BYTE two[2] = {9, 9};
    DWORD bigEndian = 5;
    Set(L"text", REG_SZ, text, sizeof(text));
    Set(L"binary8", REG_BINARY, eight, sizeof(eight));
    // Four bytes like a DWORD, so only the type tells this one apart.
    Set(L"binary4", REG_BINARY, &bigEndian, sizeof(bigEndian));
    // RegSetValueExW does not check the size against the type, so this stores a REG_DWORD of 2
    // bytes, which a check of the type alone would accept.
    Set(L"short", REG_DWORD, two, sizeof(two));
    Set(L"big", REG_DWORD_BIG_ENDIAN, &bigEndian, sizeof(bigEndian));

    for (LPCWSTR name : {L"missing", L"text", L"binary8", L"binary4", L"short", L"big"}) {
        DWORD field = 0x1234;
        EXPECT_TRUE(FAILED(RegistryGetDWORD(key_, nullptr, name, &field))) << name;
        EXPECT_EQ(field, 0x1234u) << name;
    }
}

TEST_F(RegistryGetDWORDTest, FailsForAMissingSubKeyAndANullField)
{
    DWORD field = 3;
    const HRESULT missing = RegistryGetDWORD(key_, L"NoSuchChild", L"v", &field);
    EXPECT_TRUE(FAILED(missing)) << "HRESULT 0x" << std::hex << missing;
    EXPECT_EQ(field, 3u);
    // No value v exists here either, yet the exact code is expected: the null field must be
    // reported, not the missing value.
    EXPECT_EQ(RegistryGetDWORD(key_, nullptr, L"v", nullptr), E_INVALIDARG);
}

}  // namespace
