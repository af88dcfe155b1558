// The resources of the built kivlode.exe, loaded as data the way the
// program and the shell find them: by number, in language 1033.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/resource.h"

namespace {

// Tests compare the resources of the built program files with values written here. For the main
// program, Bytes copies one resource into a vector and Read picks numbers out of it at offsets, so
// layouts are checked field by field; several tests also hand the same data to the system's own
// loaders. The module handle from Program is shared by the tests that use it and stays open for
// the life of the process. Version and Manifest run once per program file in their tables, and
// their SetUp fetches what the test bodies then query.
constexpr WORD kEnglishUs = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

HMODULE Program()
{
    // The static is set on the first call only, so a failed load stays null, which the SetUp of
    // Resources turns into a failure before a test body runs. Loaded as data, the program runs
    // none of its code here.
    static HMODULE module =
        LoadLibraryExW(KIVLODE_EXE, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    return module;
}

// The bytes of one resource in language 1033; empty if there is none.
std::vector<BYTE> Bytes(LPCWSTR type, LPCWSTR name)
{
    // FindResourceExW takes the type before the name, the reverse of FindResourceW.
    HRSRC found = FindResourceExW(Program(), type, name, kEnglishUs);
    if (found == nullptr)
        return {};
    HGLOBAL loaded = LoadResource(Program(), found);
    const BYTE* data = static_cast<const BYTE*>(LockResource(loaded));
    if (data == nullptr)
        return {};
    // The copy makes the result independent of the module's mapping and gives Read a known size to
    // check offsets against.
    return std::vector<BYTE>(data, data + SizeofResource(Program(), found));
}

// For resources known by number: MAKEINTRESOURCEW puts the number in the pointer argument itself,
// which is how the resource functions tell numbers from strings.
std::vector<BYTE> Bytes(LPCWSTR type, WORD number)
{
    return Bytes(type, MAKEINTRESOURCEW(number));
}

template <typename T>
T Read(const std::vector<BYTE>& bytes, size_t offset)
{
    // A read that would pass the end gives all zeros instead of failing: a DWORD at offset 6 of 8
    // bytes needs 10, so it returns 0. Callers that must tell this from a stored zero check the
    // size first.
    T value{};
    // The fields need not be aligned for T within the vector, so the value is copied out rather
    // than read through a cast pointer. T has to be trivially copyable for this.
    if (offset + sizeof(T) <= bytes.size())
        std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

class Resources : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps googletest from running the test body, so the tests can use
    // Program() without checking it.
    void SetUp() override { ASSERT_NE(Program(), nullptr) << "cannot load " << KIVLODE_EXE; }
};

// --- the module's inventory ---------------------------------------------------

struct Inventory {
    std::set<std::wstring> names;  // "type/name"
    std::set<WORD> languages;
};

// Gives both kinds of identifier one text form: RT_RCDATA with number 102 becomes "10/102" in the
// inventory, while a string identifier is copied as it is.
std::wstring Id(LPCWSTR id)
{
    return IS_INTRESOURCE(id) ? std::to_wstring(reinterpret_cast<uintptr_t>(id)) : std::wstring(id);
}

// The innermost of three nested callbacks: types, then names, then languages. The LONG_PTR carries
// the address of the one Inventory through all of them, and returning TRUE keeps the enumeration
// going.
BOOL CALLBACK AddLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR inventory)
{
    reinterpret_cast<Inventory*>(inventory)->languages.insert(language);
    return TRUE;
}

BOOL CALLBACK AddName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR inventory)
{
    // Id copies the strings at once, since the pointers handed to a callback are not kept beyond
    // it.
    reinterpret_cast<Inventory*>(inventory)->names.insert(Id(type) + L"/" + Id(name));
    EnumResourceLanguagesW(module, type, name, AddLanguage, inventory);
    return TRUE;
}

BOOL CALLBACK AddType(HMODULE module, LPWSTR type, LONG_PTR inventory)
{
    EnumResourceNamesW(module, type, AddName, inventory);
    return TRUE;
}

TEST_F(Resources, EveryResourceIsInUsEnglishAndTheManifestIsTheOneMore)
{
    Inventory inventory;
    ASSERT_TRUE(EnumResourceTypesW(Program(), AddType, reinterpret_cast<LONG_PTR>(&inventory)))
        << "module " << Program() << ", last error " << GetLastError();
    // Equality of the sets rules out a second language and also an enumeration that found nothing.
    EXPECT_EQ(inventory.languages, std::set<WORD>{kEnglishUs});

    // The first number is the resource type. Strings are stored in blocks of 16, numbered from 1,
    // so "6/1" holds the ids 0 to 15 and "6/7" the ids 96 to 111.
    const std::vector<std::wstring> expected = {L"6/1",    L"6/7",    L"14/129", L"14/131",
                                                L"14/132", L"14/133", L"2/130",  L"4/102",
                                                L"10/102", L"9/2",    L"5/105",  L"CEUX/HI_RES_AWARE",
                                                L"24/1"};
    // Checked in both directions: this loop finds what is missing, the next one finds what should
    // not be there.
    for (const std::wstring& name : expected)
        EXPECT_EQ(inventory.names.count(name), 1u) << std::string(name.begin(), name.end());
    // The manifest is the one addition to the phone's set, which has no
    // version (16); the single icon images (3/n) belong to their groups.
    for (const std::wstring& name : inventory.names) {
        const bool listed = std::find(expected.begin(), expected.end(), name) != expected.end();
        // rfind with start 0 can match only at the beginning, so this is a prefix test: "3/12"
        // passes as an icon image and "13/1" does not.
        EXPECT_TRUE(listed || name.rfind(L"3/", 0) == 0) << std::string(name.begin(), name.end());
    }
}

// --- the version each program file shows ---------------------------------------

// The phone's program has no version resource; the console companion and
// the bubble host, which the phone never had, show theirs.
struct VersionCase {
    // Becomes the last part of the test's name, where googletest takes only letters, digits and
    // underscores.
    const char* name;
    const wchar_t* program;
    const wchar_t* fileName;
    // When false, the test demands that there is no version resource, rather than skipping the
    // program.
    bool carriesVersion;
};

const VersionCase kVersions[] = {
    {"program", KIVLODE_EXE, L"kivlode.exe", false},
    {"cli", KIVLODE_CLI_EXE, L"kivlode-cli.exe", true},
    {"shell_host", KIVLODE_SHELL_HOST_EXE, L"kivlode-shell-host.exe", true},
};

// For a program without a version the whole check happens in SetUp. For the others SetUp loads the
// version block into info_, which the test and Text then query.
class Version : public ::testing::TestWithParam<VersionCase> {
protected:
    void SetUp() override
    {
        // A missing file would carry no version either.
        ASSERT_NE(GetFileAttributesW(GetParam().program), INVALID_FILE_ATTRIBUTES) << "error " << GetLastError();
        DWORD ignored = 0;
        // The size is 0 both when there is no version resource and when the file cannot be read,
        // hence the check for the file before it.
        const DWORD size = GetFileVersionInfoSizeW(GetParam().program, &ignored);
        if (!GetParam().carriesVersion) {
            EXPECT_EQ(size, 0u) << "a version resource of " << size << " bytes";
            return;
        }
        ASSERT_GT(size, 0u) << "no version resource: error " << GetLastError();
        info_.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(GetParam().program, 0, size, info_.data())) << "last error " << GetLastError();
    }
    std::wstring Text(const wchar_t* name)
    {
        // The block name is the language 0409, US English, followed by the code page 04B0, which
        // is 1200 for Unicode. Strings stored under another pair are not found.
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        wchar_t* value = nullptr;
        UINT length = 0;
        // VerQueryValueW returns a pointer into info_ instead of copying. A missing or empty
        // string comes back as "(none)", so it shows up as a plain mismatch in the caller's
        // comparison.
        if (!VerQueryValueW(info_.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || length == 0)
            return L"(none)";
        return value;
    }
    // Must stay unchanged while pointers from VerQueryValueW are in use, because they point into
    // it.
    std::vector<BYTE> info_;
};

TEST_P(Version, NamesTheFileAndTheProjectVersionOrIsNotThere)
{
    // Without a version info_ is empty and SetUp has already given the verdict, so there is
    // nothing to query.
    if (HasFailure() || !GetParam().carriesVersion)
        return;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The path "\\" names the root block, the binary VS_FIXEDFILEINFO, as opposed to the strings
    // that Text reads.
    ASSERT_TRUE(VerQueryValueW(info_.data(), L"\\", reinterpret_cast<void**>(&fixed), &length))
        << "no fixed file information in the " << info_.size() << " bytes of version data";
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    const std::wstring version = KIVLODE_VERSION_TEXT;
    // Each DWORD holds two parts, the higher first: 0x00010002 and 0x00030000 give "1.2.3". The
    // fourth part, the low word of dwFileVersionLS, is not compared.
    const std::wstring numbers = std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." +
                                 std::to_wstring(LOWORD(fixed->dwFileVersionMS)) + L"." +
                                 std::to_wstring(HIWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(numbers, version);
    // Compares only the first two parts of the product version; the full text is checked through
    // ProductVersion below.
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(Text(L"FileVersion"), version);
    EXPECT_EQ(Text(L"ProductVersion"), version);
    EXPECT_EQ(Text(L"ProductName"), L"kivLODE");
    EXPECT_EQ(Text(L"OriginalFilename"), GetParam().fileName);
    EXPECT_NE(Text(L"FileDescription").find(L"kivLODE"), std::wstring::npos) << Text(L"FileDescription");
}

// The generator appends the case's name, so a failure reads as ".../cli" rather than as an index.
INSTANTIATE_TEST_SUITE_P(Programs, Version, ::testing::ValuesIn(kVersions),
                         [](const ::testing::TestParamInfo<VersionCase>& info) { return info.param.name; });

// --- strings, menu, menu bar, accelerators ------------------------------------------

TEST_F(Resources, Strings)
{
    const struct {
        UINT id;
        const wchar_t* text;
    } cases[] = {{IDS_APP_TITLE, L"kivLODE"}, {IDS_APP_CLASS, L"KIVLODE"}, {IDS_EXIT, L"Exit"}, {IDS_HELP, L"Help"}};
    for (const auto& c : cases) {
        wchar_t text[100];
        // LoadStringW returns the number of characters without the terminator and cuts longer
        // strings to the buffer, so a text added here must stay under 100 characters.
        const int length = LoadStringW(Program(), c.id, text, 100);
        EXPECT_EQ(length, static_cast<int>(wcslen(c.text))) << c.id;
        EXPECT_STREQ(text, c.text) << c.id;
    }
}

TEST_F(Resources, MenuHasTheHelpPopupWithOnlyAbout)
{
    // A loaded menu that belongs to no window has to be destroyed by its loader. DestroyMenu at
    // the end takes the popup with it, so the popup has no call of its own.
    HMENU menu = LoadMenuW(Program(), MAKEINTRESOURCEW(IDR_MENU));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 1);
    wchar_t text[32];
    GetMenuStringW(menu, 0, text, 32, MF_BYPOSITION);
    EXPECT_STREQ(text, L"Help");
    HMENU popup = GetSubMenu(menu, 0);
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(GetMenuItemCount(popup), 1);
    GetMenuStringW(popup, 0, text, 32, MF_BYPOSITION);
    EXPECT_STREQ(text, L"About");
    // GetMenuItemID gives -1 for an item that opens a submenu, so a match also shows that About is
    // a command.
    EXPECT_EQ(GetMenuItemID(popup, 0), static_cast<UINT>(IDM_HELP_ABOUT));
    EXPECT_EQ(GetSubMenu(popup, 0), nullptr);
    DestroyMenu(menu);
}

TEST_F(Resources, MenuBarRecordHasExactlyItsBytes)
{
    const std::vector<BYTE> expected = {0x66, 0x00, 0x02, 0x00, 0xFE, 0xFF, 0x40, 0x9C, 0x04, 0x00, 0x10,
                                        0x00, 0x67, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFE, 0xFF, 0x41, 0x9C,
                                        0x04, 0x00, 0x18, 0x00, 0x68, 0x00, 0x00, 0x00, 0x00, 0x00};
    // The same number, IDR_MENU, names both a menu and this raw data; the type keeps them apart.
    // Comparing whole vectors also fails on a wrong length.
    EXPECT_EQ(Bytes(RT_RCDATA, IDR_MENU), expected);
}

TEST_F(Resources, AcceleratorsAreCtrlAThenCtrlQMarkedLast)
{
    // The stored table: flags, key, command and padding, 8 bytes an entry.
    const std::vector<BYTE> expected = {0x0B, 0x00, 'A', 0x00, 0x42, 0x9C, 0x00, 0x00,
                                        0x8B, 0x00, 'Q', 0x00, 0x40, 0x9C, 0x00, 0x00};
    EXPECT_EQ(Bytes(RT_ACCELERATOR, IDR_ACCELERATORS), expected);

    HACCEL table = LoadAcceleratorsW(Program(), MAKEINTRESOURCEW(IDR_ACCELERATORS));
    ASSERT_NE(table, nullptr);
    ACCEL entries[4];
    // The array has room for more than the two entries expected, so a third one would be counted
    // and fail here instead of being cut off.
    ASSERT_EQ(CopyAcceleratorTableW(table, entries, 4), 2);
    // 1 for FVIRTKEY, 2 for FNOINVERT and 8 for FCONTROL make 0x0B, the first stored flag byte.
    // The second entry's 0x8B adds 0x80, the end mark of the stored table, which is not expected
    // in the entries copied back.
    const BYTE flags = FVIRTKEY | FCONTROL | FNOINVERT;
    EXPECT_EQ(entries[0].fVirt, flags);
    EXPECT_EQ(entries[0].key, 'A');
    EXPECT_EQ(entries[0].cmd, IDM_HELP_ABOUT);
    EXPECT_EQ(entries[1].fVirt, flags);
    EXPECT_EQ(entries[1].key, 'Q');
    EXPECT_EQ(entries[1].cmd, IDM_EXIT);
}

TEST_F(Resources, HiResAwareIsOneWordOfOne)
{
    // Type and name are both strings here, so this takes the overload of Bytes that passes
    // pointers through.
    EXPECT_EQ(Bytes(L"CEUX", L"HI_RES_AWARE"), (std::vector<BYTE>{0x01, 0x00}));
}

// --- the desktop's manifest -------------------------------------------------------

std::vector<BYTE> FileBytes(const wchar_t* path)
{
    // Stays empty when the file cannot be opened. Its caller has already required a non-empty
    // manifest, so the comparison then fails instead of matching two empty vectors.
    std::vector<BYTE> bytes;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    BYTE buffer[4096];
    DWORD got = 0;
    // At the end of the file ReadFile succeeds with 0 bytes, so both conditions are needed. A file
    // of 5000 bytes arrives as 4096, then 904, then 0.
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    CloseHandle(file);
    return bytes;
}

// Each program that draws carries its manifest: the file in the tree, as it
// stands, read by the system's loader through an activation context made
// from the program file.
struct ManifestCase {
    const char* name;
    const wchar_t* program;
    // The manifest's source in the tree, compared byte for byte with the resource, so a change of
    // line endings alone is a failure.
    const wchar_t* file;
};

const ManifestCase kManifests[] = {
    {"program", KIVLODE_EXE, KIVLODE_MANIFEST},
    {"shell_host", KIVLODE_SHELL_HOST_EXE, KIVLODE_SHELL_HOST_MANIFEST},
};

// SetUp has the system parse the manifest embedded in the program file into an activation context.
// The tests query that context by handle and never activate it, and TearDown releases it.
class Manifest : public ::testing::TestWithParam<ManifestCase> {
protected:
    void SetUp() override
    {
        ACTCTXW request{};
        request.cbSize = sizeof request;
        // Without this flag lpResourceName is ignored. The field must name the number under which
        // a process manifest is stored.
        request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        request.lpSource = GetParam().program;
        request.lpResourceName = CREATEPROCESS_MANIFEST_RESOURCE_ID;
        context_ = CreateActCtxW(&request);
        ASSERT_NE(context_, INVALID_HANDLE_VALUE) << "the loader refuses the manifest: error " << GetLastError();
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when there is no context to release. The member
        // therefore starts as INVALID_HANDLE_VALUE, which is also what CreateActCtxW returns on
        // failure.
        if (context_ != INVALID_HANDLE_VALUE)
            ReleaseActCtx(context_);
    }
    std::wstring Setting(const wchar_t* space, const wchar_t* name)
    {
        wchar_t value[64] = L"";
        SIZE_T written = 0;
        // The size is in characters and includes the terminator, so values up to 63 characters
        // fit. On failure the error is returned as text, which matches no expected value and
        // appears in the test's message.
        if (!QueryActCtxSettingsW(0, context_, space, name, value, 64, &written))
            return L"(none: error " + std::to_wstring(GetLastError()) + L")";
        return value;
    }
    HANDLE context_ = INVALID_HANDLE_VALUE;
};

TEST_P(Manifest, IsTheFileInTheTreeAsItStands)
{
    // Loaded anew because the program differs from case to case, while Program() holds only the
    // main one.
    HMODULE module =
        LoadLibraryExW(GetParam().program, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    std::vector<BYTE> manifest;
    HRSRC found = FindResourceExW(module, RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID, kEnglishUs);
    if (found != nullptr) {
        const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
        manifest.assign(data, data + SizeofResource(module, found));
    }
    // Has to follow the copy into manifest: the pointer from LockResource leads into the mapped
    // module and is invalid once that is unloaded. Freeing it before the assertions means that a
    // failing one cannot skip it.
    FreeLibrary(module);
    ASSERT_FALSE(manifest.empty()) << "no manifest 1 in language 1033";
    EXPECT_EQ(manifest, FileBytes(GetParam().file));
    // UTF-8 without a byte order mark.
    EXPECT_EQ(std::string(manifest.begin(), manifest.begin() + std::min<size_t>(manifest.size(), 5)), "<?xml");
}

// The phone's screen keeps its own dpi; the desktop's scaling magnifies it
// whole, with sharp text, in the program and its bubbles alike.
TEST_P(Manifest, LeavesTheDisplayScalingToWindowsWithSharpText)
{
    // Each setting is looked up in the namespace that introduced it. An absent setting fails too,
    // since Setting then returns its error text, so the manifest must spell out even "false".
    EXPECT_EQ(Setting(L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"), L"false");
    EXPECT_EQ(Setting(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"), L"unaware");
    EXPECT_EQ(Setting(L"http://schemas.microsoft.com/SMI/2017/WindowsSettings", L"gdiScaling"), L"true");
}

// The program and its console companion read files by the paths a user
// gives; the host reads none.
TEST(ProgramManifest, DeclaresLongPathAwareness)
{
    // Builds its own context instead of using the Manifest fixture, because that would make the
    // same demand on the shell host.
    ACTCTXW request{};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = KIVLODE_EXE;
    request.lpResourceName = CREATEPROCESS_MANIFEST_RESOURCE_ID;
    HANDLE context = CreateActCtxW(&request);
    ASSERT_NE(context, INVALID_HANDLE_VALUE) << GetLastError();
    wchar_t value[16] = L"";
    SIZE_T written = 0;
    EXPECT_TRUE(QueryActCtxSettingsW(0, context, L"http://schemas.microsoft.com/SMI/2016/WindowsSettings",
                                     L"longPathAware", value, 16, &written))
        << GetLastError();
    EXPECT_STREQ(value, L"true");
    ReleaseActCtx(context);
}

TEST_P(Manifest, DeclaresWindows7To11)
{
    SIZE_T needed = 0;
    // With no buffer this call only reports the size needed and is bound to fail, so its result is
    // ignored and the size is checked instead.
    QueryActCtxW(0, context_, nullptr, CompatibilityInformationInActivationContext, nullptr, 0, &needed);
    ASSERT_GE(needed, sizeof(DWORD));
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(QueryActCtxW(0, context_, nullptr, CompatibilityInformationInActivationContext, buffer.data(),
                             buffer.size(), &needed))
        << GetLastError();
    // A count, then per element the GUID and its type; since Windows 10
    // (and in Wine) each element also carries a 64-bit MaxVersionTested, so
    // the elements start 8-aligned, 32 bytes each, not 20 as in older headers.
    const DWORD count = Read<DWORD>(buffer, 0);
    // The layout is told from the size alone. For 4 elements the newer one needs 8 + 32 * 4 = 136
    // bytes, while the older one takes 4 + 20 * 4 = 84 and so falls below the limit.
    const bool withVersion = needed >= 8 + 32 * size_t{count};
    const size_t first = withVersion ? 8 : 4;
    const size_t step = withVersion ? 32 : 20;
    std::set<std::wstring> systems;
    for (DWORD i = 0; i < count; ++i) {
        // In the newer layout element 1 starts at 8 + 32 = 40 and its type, behind the 16-byte
        // GUID, at 56.
        const size_t at = first + step * i;
        EXPECT_EQ(Read<DWORD>(buffer, at + sizeof(GUID)), static_cast<DWORD>(ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS));
        wchar_t text[40];
        // The text form of a GUID has 38 characters with its braces, plus the terminator, so 40 is
        // enough.
        StringFromGUID2(Read<GUID>(buffer, at), text, 40);
        systems.insert(text);
    }
    const std::set<std::wstring> expected = {
        L"{35138B9A-5D96-4FBD-8E2D-A2440225F93A}",  // 7
        L"{4A2F28E3-53B9-4441-BA9C-D69D4A4A6E38}",  // 8
        L"{1F676C76-80E1-4239-95BB-83D0F6D0DA78}",  // 8.1
        L"{8E0F7A12-BFB3-4FE8-B9A5-48FD50A15A9A}",  // 10 and 11
    };
    // Being sets, the two compare equal whatever the order of the entries in the manifest; a
    // system too many or too few fails.
    EXPECT_EQ(systems, expected);
}

TEST_P(Manifest, AsksForNoElevation)
{
    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level{};
    SIZE_T needed = 0;
    // This information has a fixed size, so the structure is passed directly without asking for
    // the size first.
    ASSERT_TRUE(
        QueryActCtxW(0, context_, nullptr, RunlevelInformationInActivationContext, &level, sizeof level, &needed))
        << GetLastError();
    // As invoker, the program starts with the rights of whoever runs it and raises no elevation
    // prompt.
    EXPECT_EQ(level.RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
    EXPECT_EQ(level.UiAccess, 0u);
}

INSTANTIATE_TEST_SUITE_P(Programs, Manifest, ::testing::ValuesIn(kManifests),
                         [](const ::testing::TestParamInfo<ManifestCase>& info) { return info.param.name; });

// --- the About dialog -------------------------------------------------------------

// A reader of a standard dialog template.
struct TemplateReader {
    // Only a reference: the vector must outlive the reader.
    const std::vector<BYTE>& bytes;
    // The offset of the next unread byte. It advances even past the end, where Read supplies
    // zeros, so a template that is too short leaves it beyond the vector's size.
    size_t at = 0;

    WORD Word()
    {
        WORD w = Read<WORD>(bytes, at);
        at += 2;
        return w;
    }
    DWORD Dword()
    {
        DWORD d = Read<DWORD>(bytes, at);
        at += 4;
        return d;
    }
    short Short() { return static_cast<short>(Word()); }
    // Rounds up to the next multiple of 4, counted from the start of the template: 65 becomes 68,
    // and 68 stays.
    void Align() { at = (at + 3) & ~size_t{3}; }
    // A name or ordinal field: an ordinal comes back as "#n".
    std::wstring Field()
    {
        // The first word decides the form. 0 is an empty field, 0xFFFF announces an ordinal in the
        // next word, and anything else is already the first character of a text. The words 0xFFFF,
        // 0x0082 come back as "#130".
        const WORD first = Word();
        if (first == 0xFFFF)
            return L"#" + std::to_wstring(Word());
        std::wstring text;
        // The terminating zero is consumed as well, which leaves the reader at the next field.
        // Past the end Word returns 0, so an unterminated text stops too.
        for (WORD c = first; c != 0 && at <= bytes.size(); c = Word())
            text += static_cast<wchar_t>(c);
        return text;
    }
};

// One expected control, its members in the order in which the template stores them. An empty title
// means that some text must be there, whatever its wording.
struct ControlTemplate {
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;
    WORD id;
    std::wstring windowClass;
    std::wstring title;
};

TEST_F(Resources, AboutDialogIsAStandardTemplateWithItsFieldsAndControlsInOrder)
{
    const std::vector<BYTE> bytes = Bytes(RT_DIALOG, IDD_ABOUTBOX);
    // The fixed part of a template is two DWORDs and five WORDs, 18 bytes, so the header fields
    // below are real data and not Read's zeros.
    ASSERT_GE(bytes.size(), 18u);
    // An extended template would start with version 1, signature 0xFFFF.
    ASSERT_NE(Read<DWORD>(bytes, 0), 0xFFFF0001u);

    TemplateReader r{bytes};
    EXPECT_EQ(r.Dword(), 0x80C00040u) << "style";
    EXPECT_EQ(r.Dword(), 0x80000000u) << "extended style";
    const WORD count = r.Word();
    EXPECT_EQ(count, 6);
    EXPECT_EQ(r.Short(), 0);
    EXPECT_EQ(r.Short(), 0);
    EXPECT_EQ(r.Short(), 173);
    EXPECT_EQ(r.Short(), 177);
    EXPECT_EQ(r.Field(), L"") << "menu";
    EXPECT_EQ(r.Field(), L"") << "class";
    EXPECT_EQ(r.Field(), L"About kivLODE");
    // The point size and font name are stored only because the style contains DS_SETFONT, 0x40.
    // Without that bit the controls would follow the title directly.
    EXPECT_EQ(r.Word(), 8) << "point size";
    EXPECT_EQ(r.Field(), L"MS Sans Serif");

    // "#130" has two meanings here: as a class it is the predefined static control, and as the
    // title of the fifth entry it is the number of the bitmap to show. The title "#129" is
    // likewise the icon group's number.
    const std::vector<ControlTemplate> expected = {
        {0x50020080, 0, 36, 7, 70, 8, IDC_ABOUT_VERSION, L"#130", L"kivLODE Version 1.0"},
        {0x50020000, 0, 36, 16, 122, 8, IDC_ABOUT_NOTICE, L"#130", L""},
        {0x50000803, 0, 7, 7, 21, 20, IDC_ABOUT_ICON, L"#130", L"#129"},
        {0x50020000, 0, 36, 25, 122, 8, IDC_ABOUT_WEB, L"#130", L""},
        {0x5000000E, 0, 57, 95, 51, 30, 0xFFFF, L"#130", L"#130"},
        {0x50020001, 0, 14, 132, 137, 37, IDC_ABOUT_NOTE, L"#130", L""},
    };
    // Limited by both counts, so a template with fewer controls than expected is not read beyond
    // its last one.
    for (size_t i = 0; i < expected.size() && i < count; ++i) {
        SCOPED_TRACE("control " + std::to_string(i + 1));
        const ControlTemplate& e = expected[i];
        // Each control starts on a 4-byte boundary, and the texts before it can end in between.
        // Leaving this out would shift every later field.
        r.Align();
        EXPECT_EQ(r.Dword(), e.style);
        EXPECT_EQ(r.Dword(), e.exStyle);
        EXPECT_EQ(r.Short(), e.x);
        EXPECT_EQ(r.Short(), e.y);
        EXPECT_EQ(r.Short(), e.cx);
        EXPECT_EQ(r.Short(), e.cy);
        EXPECT_EQ(r.Word(), e.id);
        EXPECT_EQ(r.Field(), e.windowClass);
        const std::wstring title = r.Field();
        // The notice, address and note are ours to word; they must be there.
        if (e.title.empty()) {
            EXPECT_FALSE(title.empty()) << "control id " << e.id << " has no text";
        } else {
            EXPECT_EQ(title, e.title);
        }
        // A zero here means that no extra bytes follow; with any other value the next control
        // would start further on.
        EXPECT_EQ(r.Word(), 0) << "creation data";
    }
    // Catches both leftover bytes and reads past the end, because the reader's offset grows in
    // either case by what it consumed.
    EXPECT_EQ(r.at, bytes.size());
}

INT_PTR CALLBACK QuietDialog(HWND, UINT message, WPARAM, LPARAM)
{
    // TRUE for WM_INITDIALOG lets the dialog manager set the default focus; FALSE for the rest
    // leaves those messages to its default handling.
    return message == WM_INITDIALOG;
}

// The template as the real dialog manager builds it: every control there,
// the pictures loaded, and each text fitting its box in the dialog's font.
TEST_F(Resources, AboutDialogBuildsWithItsPicturesAndTextsThatFit)
{
    // Run from the program's own instance, as the About command does.
    HMODULE program = LoadLibraryExW(KIVLODE_EXE, nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(program, nullptr);
    const std::vector<BYTE> bytes = Bytes(RT_DIALOG, IDD_ABOUTBOX);
    // The instance passed here is where the controls look up the icon and bitmap by number. The
    // template's style lacks WS_VISIBLE, so the dialog is built without appearing on the screen.
    HWND dialog = CreateDialogIndirectParamW(program, reinterpret_cast<const DLGTEMPLATE*>(bytes.data()), nullptr,
                                             QuietDialog, 0);
    ASSERT_NE(dialog, nullptr) << GetLastError();

    HWND icon = GetDlgItem(dialog, IDC_ABOUT_ICON);
    ASSERT_NE(icon, nullptr);
    HICON shown = reinterpret_cast<HICON>(SendMessageW(icon, STM_GETICON, 0, 0));
    ASSERT_NE(shown, nullptr);
    ICONINFO info{};
    // GetIconInfo hands out new bitmaps, which the caller deletes below. The icon itself still
    // belongs to the control and is left alone.
    ASSERT_TRUE(GetIconInfo(shown, &info)) << "icon " << shown << ", last error " << GetLastError();
    BITMAP mask{};
    GetObjectW(info.hbmMask, sizeof(mask), &mask);
    // A colour icon has a mask of its own height. A monochrome one would have a mask twice as
    // high, 64 rows, and no colour bitmap.
    EXPECT_EQ(mask.bmWidth, 32);
    EXPECT_EQ(mask.bmHeight, 32);
    EXPECT_NE(info.hbmColor, nullptr) << "a colour icon";
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
    // The icon sits beside the texts, not under them.
    RECT iconBox;
    GetWindowRect(icon, &iconBox);
    for (int id : {IDC_ABOUT_VERSION, IDC_ABOUT_NOTICE, IDC_ABOUT_WEB}) {
        RECT textBox, overlap;
        GetWindowRect(GetDlgItem(dialog, id), &textBox);
        // Both rectangles are in screen coordinates, so they can be intersected directly. Boxes
        // that merely touch do not overlap.
        EXPECT_FALSE(IntersectRect(&overlap, &iconBox, &textBox)) << id;
    }

    HWND picture = nullptr;
    // Walks the direct children and keeps the last match; in the expected template only the
    // picture has the id 0xFFFF.
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (GetDlgCtrlID(child) == 0xFFFF)
            picture = child;
    ASSERT_NE(picture, nullptr);
    HBITMAP bitmap = reinterpret_cast<HBITMAP>(SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0));
    ASSERT_NE(bitmap, nullptr);
    BITMAP shape{};
    GetObjectW(bitmap, sizeof(shape), &shape);
    EXPECT_EQ(shape.bmWidth, 73);
    EXPECT_EQ(shape.bmHeight, 44);

    HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    HDC dc = GetDC(dialog);
    // A fresh device context has the system font selected, which would give the wrong
    // measurements. The old font is put back before the context is released.
    HGDIOBJ old = SelectObject(dc, font);
    // The formats follow the styles in the template: the version's 0x80 is SS_NOPREFIX, where an
    // ampersand is plain text, and the note's 1 is SS_CENTER.
    const struct {
        int id;
        UINT format;
    } texts[] = {{IDC_ABOUT_VERSION, DT_LEFT | DT_NOPREFIX},
                 {IDC_ABOUT_NOTICE, DT_LEFT},
                 {IDC_ABOUT_WEB, DT_LEFT},
                 {IDC_ABOUT_NOTE, DT_CENTER}};
    for (const auto& t : texts) {
        wchar_t text[256];
        HWND control = GetDlgItem(dialog, t.id);
        ASSERT_NE(control, nullptr) << t.id;
        GetWindowTextW(control, text, 256);
        RECT box;
        GetClientRect(control, &box);
        RECT needed = box;
        // With DT_CALCRECT nothing is drawn. The text wraps at the width of the box and the bottom
        // moves to the last line; the right edge grows only when a single word is wider than the
        // box, which is why both dimensions are checked.
        DrawTextW(dc, text, -1, &needed, t.format | DT_WORDBREAK | DT_CALCRECT);
        EXPECT_LE(needed.bottom - needed.top, box.bottom - box.top) << t.id << " wraps out of its box";
        EXPECT_LE(needed.right - needed.left, box.right - box.left) << t.id;
    }
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);
    // The dialog goes before the module that its pictures came from.
    DestroyWindow(dialog);
    FreeLibrary(program);
}

// --- icons and the bitmap ---------------------------------------------------------------

struct IconImage {
    int size;
    int bits;
};

struct GroupCase {
    WORD group;
    // In the order of the group's directory, since the test compares image by image at the same
    // index.
    std::vector<IconImage> images;
};

#pragma pack(push, 2)
// One entry of an icon group's directory. Packing to 2 drops the padding after id: the fields end
// at 14, but the DWORD's natural alignment would make the size 16 and put every entry after the
// first at a wrong offset.
struct GroupEntry {
    BYTE width;
    BYTE height;
    BYTE colourCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytesInRes;
    // The number of the RT_ICON resource that holds this image; the directory itself contains no
    // pixels.
    WORD id;
};
#pragma pack(pop)
static_assert(sizeof(GroupEntry) == 14);

// Bitmap rows are padded to whole 32-bit units. A row of 24 pixels takes 24 bytes at 8 bits each
// and 4 bytes at 1 bit each, not 3.
size_t RowBytes(int bitsPerRow)
{
    return static_cast<size_t>((bitsPerRow + 31) / 32 * 4);
}

TEST_F(Resources, IconImagesHaveTheirSizesDepthsTablesAndMasks)
{
    const GroupCase cases[] = {
        // 32 first: the image that the About box and a size-less load take.
        {IDI_KIVLODE, {{32, 8}, {48, 8}, {24, 8}, {16, 8}}},
        {IDI_CAR, {{24, 8}}},
        {IDI_PERSON, {{16, 32}}},
        {IDI_NORTH, {{16, 32}}},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE("group " + std::to_string(c.group));
        const std::vector<BYTE> group = Bytes(RT_GROUP_ICON, c.group);
        ASSERT_GE(group.size(), 6u);
        EXPECT_EQ(Read<WORD>(group, 0), 0);
        EXPECT_EQ(Read<WORD>(group, 2), 1) << "icon, not cursor";
        const WORD count = Read<WORD>(group, 4);
        ASSERT_EQ(count, c.images.size());
        // A 6-byte header and 14 bytes per entry, so four images make 62 bytes. This also keeps
        // the entry reads below inside the data.
        ASSERT_EQ(group.size(), 6 + 14u * count);

        for (WORD i = 0; i < count; ++i) {
            const GroupEntry entry = Read<GroupEntry>(group, 6 + 14u * i);
            const IconImage& want = c.images[i];
            SCOPED_TRACE("image " + std::to_string(want.size));
            EXPECT_EQ(entry.width, want.size);
            EXPECT_EQ(entry.height, want.size);
            // The byte cannot hold 256, so 0 stands for 256 colours or more.
            EXPECT_EQ(entry.colourCount, 0);
            EXPECT_EQ(entry.planes, 1);
            EXPECT_EQ(entry.bitCount, want.bits);

            const std::vector<BYTE> image = Bytes(RT_ICON, entry.id);
            EXPECT_EQ(image.size(), entry.bytesInRes);
            const BITMAPINFOHEADER header = Read<BITMAPINFOHEADER>(image, 0);
            EXPECT_EQ(header.biSize, sizeof(BITMAPINFOHEADER));
            EXPECT_EQ(header.biWidth, want.size);
            // An icon image stores its colour rows and then its mask rows under one header, so the
            // height counts both.
            EXPECT_EQ(header.biHeight, 2 * want.size) << "colour and mask";
            EXPECT_EQ(header.biPlanes, 1);
            EXPECT_EQ(header.biBitCount, want.bits);
            EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));

            const size_t table = want.bits == 8 ? 256 : 0;
            if (want.bits == 8) {
                // For 8 bits a count of 0 means the full table, so both values describe the same
                // 256 entries.
                EXPECT_TRUE(header.biClrUsed == 0 || header.biClrUsed == 256) << header.biClrUsed;
            }
            const size_t colour = RowBytes(want.size * want.bits) * want.size;
            const size_t mask = RowBytes(want.size) * want.size;
            // At 32 pixels and 8 bits: 40 for the header, 1024 for the table, 32 * 32 = 1024 for
            // the colour and 4 * 32 = 128 for the mask, 2216 in all. At 16 pixels and 32 bits
            // there is no table: 40 + 1024 + 64 = 1128.
            EXPECT_EQ(image.size(), sizeof(BITMAPINFOHEADER) + 4 * table + colour + mask);

            // The real icon loader takes the image and makes an icon of its size.
            HICON icon = CreateIconFromResourceEx(const_cast<BYTE*>(image.data()), static_cast<DWORD>(image.size()),
                                                  TRUE, 0x00030000, 0, 0, LR_DEFAULTCOLOR);
            ASSERT_NE(icon, nullptr);
            ICONINFO info{};
            ASSERT_TRUE(GetIconInfo(icon, &info)) << "icon " << icon << ", last error " << GetLastError();
            BITMAP bm{};
            GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bm), &bm);
            EXPECT_EQ(bm.bmWidth, want.size);
            DeleteObject(info.hbmMask);
            DeleteObject(info.hbmColor);
            DestroyIcon(icon);
        }
    }
}

// The offset of the colour rows: 40 in a 32-bit image, and 40 + 1024 = 1064 in an 8-bit one, whose
// colour table comes first.
size_t ColourStart(const BITMAPINFOHEADER& h)
{
    return sizeof(BITMAPINFOHEADER) + (h.biBitCount == 8 ? 4 * 256 : 0);
}

// Whether the AND mask lets the background through at x, y (top row 0).
bool MaskClear(const std::vector<BYTE>& image, int x, int y)
{
    const BITMAPINFOHEADER h = Read<BITMAPINFOHEADER>(image, 0);
    // The width serves as the side length, because biHeight is twice the picture's height.
    const int size = h.biWidth;
    const size_t maskStart = ColourStart(h) + RowBytes(size * h.biBitCount) * size;
    // Rows are stored bottom-up and the leftmost pixel is the highest bit. In a 16-pixel, 32-bit
    // image the mask starts at 1064, so x = 10, y = 0 is in byte 1064 + 4 * 15 + 1 = 1125, under
    // the bit 0x20.
    const BYTE maskByte = Read<BYTE>(image, maskStart + RowBytes(size) * (size - 1 - y) + x / 8);
    return maskByte & (0x80 >> (x % 8));
}

// The straight BGRA pixel at x, y (top row 0) of a 32-bpp icon image, or of
// an 8-bpp one through its colour table; alpha 0 where the mask says clear.
RGBQUAD Pixel(const std::vector<BYTE>& image, int x, int y)
{
    const BITMAPINFOHEADER h = Read<BITMAPINFOHEADER>(image, 0);
    const int size = h.biWidth;
    const int row = size - 1 - y;
    const size_t colourStart = ColourStart(h);
    const bool clear = MaskClear(image, x, y);
    RGBQUAD pixel;
    if (h.biBitCount == 32) {
        // Here the alpha comes from the pixel itself; the mask is not applied.
        pixel = Read<RGBQUAD>(image, colourStart + RowBytes(size * 32) * row + 4 * x);
    } else {
        const BYTE index = Read<BYTE>(image, colourStart + RowBytes(size * 8) * row + x);
        pixel = Read<RGBQUAD>(image, sizeof(BITMAPINFOHEADER) + 4 * index);
        // The fourth byte of a colour table entry is not an alpha value, so it is replaced by one
        // taken from the mask. Callers can then test rgbReserved alike for both depths.
        pixel.rgbReserved = clear ? 0 : 255;
    }
    return pixel;
}

// The first entry follows the 6-byte directory header. Which image it is depends on the order in
// the group; for IDI_KIVLODE it is the 32-pixel one.
std::vector<BYTE> FirstImage(WORD group)
{
    const std::vector<BYTE> directory = Bytes(RT_GROUP_ICON, group);
    return Bytes(RT_ICON, Read<GroupEntry>(directory, 6).id);
}

// Where the mask is clear the colour image must be black: the screen is
// ANDed with the mask, then XORed with the colour, so anything else would
// tint the background around the picture.
TEST_F(Resources, ClearPixelsLeaveTheBackgroundAsItIs)
{
    for (WORD group : {IDI_KIVLODE, IDI_CAR, IDI_PERSON, IDI_NORTH}) {
        const std::vector<BYTE> directory = Bytes(RT_GROUP_ICON, group);
        // Takes the number of images from the directory itself, so an image added to a group is
        // checked without a change here.
        for (WORD i = 0; i < Read<WORD>(directory, 4); ++i) {
            const std::vector<BYTE> image = Bytes(RT_ICON, Read<GroupEntry>(directory, 6 + 14u * i).id);
            const int size = Read<BITMAPINFOHEADER>(image, 0).biWidth;
            SCOPED_TRACE("group " + std::to_string(group) + ", " + std::to_string(size) + " px");
            int clear = 0, tinted = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    const RGBQUAD p = Pixel(image, x, y);
                    if (!MaskClear(image, x, y))
                        continue;
                    ++clear;
                    tinted += p.rgbRed != 0 || p.rgbGreen != 0 || p.rgbBlue != 0;
                }
            // Without this an image whose mask has no clear pixel would pass with nothing
            // examined.
            EXPECT_GT(clear, 0);
            EXPECT_EQ(tinted, 0);
        }
    }
}

// Which picture is which: catches a swapped or blank file, not the art.
TEST_F(Resources, IconsShowTheirPictures)
{
    for (WORD group : {IDI_KIVLODE, IDI_CAR}) {
        SCOPED_TRACE(group);
        const std::vector<BYTE> image = FirstImage(group);
        const int size = Read<BITMAPINFOHEADER>(image, 0).biWidth;
        int opaque = 0, lightBlue = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const RGBQUAD p = Pixel(image, x, y);
                if (p.rgbReserved == 0)
                    continue;
                ++opaque;
                // Each comparison adds 0 or 1. Blue must exceed red by more than 40 and green must
                // be high as well, so white, grey and dark blue are not counted.
                lightBlue += p.rgbBlue > 180 && p.rgbBlue > p.rgbRed + 40 && p.rgbGreen > 130;
            }
        EXPECT_EQ(Pixel(image, 0, 0).rgbReserved, 0) << "a clear corner";
        // More than a third of the square: at least 342 of the 1024 pixels at size 32.
        EXPECT_GT(opaque, size * size / 3);
        EXPECT_GT(lightBlue, opaque / 4) << "a light-blue car";
    }

    const std::vector<BYTE> person = FirstImage(IDI_PERSON);
    // The sample points assume the 16-pixel image that the size test requires, with y counted from
    // the top.
    const RGBQUAD head = Pixel(person, 8, 4);
    const RGBQUAD shirt = Pixel(person, 8, 13);
    EXPECT_EQ(head.rgbReserved, 255);
    EXPECT_GT(head.rgbRed, 200);
    EXPECT_GT(head.rgbRed, head.rgbGreen + 50);
    EXPECT_LT(head.rgbBlue, 100) << "an orange head";
    EXPECT_EQ(shirt.rgbReserved, 255);
    EXPECT_GT(shirt.rgbBlue, shirt.rgbRed + 100) << "a blue shirt";
    EXPECT_EQ(Pixel(person, 0, 0).rgbReserved, 0);

    const std::vector<BYTE> north = FirstImage(IDI_NORTH);
    int red = 0, partial = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const RGBQUAD p = Pixel(north, x, y);
            red += p.rgbReserved == 255 && p.rgbRed > 180 && p.rgbGreen < 80 && p.rgbBlue < 80;
            // Values strictly between 0 and 255 can come only from a 32-bit image, as Pixel gives
            // an 8-bit one just the two extremes.
            partial += p.rgbReserved > 0 && p.rgbReserved < 255;
        }
    EXPECT_GT(red, 40) << "a red N";
    EXPECT_GT(partial, 0) << "smooth edges through per-pixel alpha";
}

TEST_F(Resources, AboutBitmapHeader)
{
    const std::vector<BYTE> bitmap = Bytes(RT_BITMAP, IDB_ABOUT);
    // A bitmap resource lacks the file header of a .bmp file, so the info header is at offset 0.
    const BITMAPINFOHEADER h = Read<BITMAPINFOHEADER>(bitmap, 0);
    EXPECT_EQ(h.biSize, sizeof(BITMAPINFOHEADER));
    EXPECT_EQ(h.biWidth, 73);
    EXPECT_EQ(h.biHeight, 44) << "positive: rows bottom-up";
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biCompression, static_cast<DWORD>(BI_RGB));
    // 3780 pixels per metre correspond to 96 per inch.
    EXPECT_EQ(h.biXPelsPerMeter, 3780);
    EXPECT_EQ(h.biYPelsPerMeter, 3780);
    EXPECT_EQ(h.biClrUsed, 0u);
    // A row of 73 pixels has 219 bytes, padded to 220. Times 44 rows that is 9680, and 9720 with
    // the header.
    const size_t pixels = RowBytes(73 * 24) * 44;
    EXPECT_EQ(bitmap.size(), sizeof(BITMAPINFOHEADER) + pixels);
}

}  // namespace
