#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <vector>

#include "app/resource.h"
#include "platform/ce/ce.h"
#include "tests/support/dib.h"

namespace {

// The test's own measure, not the layer's: the colour bitmap's size (the
// layer reads the mask's), the mask's halves only for a monochrome icon, so
// a fault in the layer's measure cannot hide behind the same fault here.
SIZE IconSize(HICON icon)
{
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) {
        return SIZE{0, 0};
    }
    BITMAP bits{};
    if (info.hbmColor != nullptr) {
        GetObjectW(info.hbmColor, sizeof bits, &bits);
        DeleteObject(info.hbmColor);
    } else {
        GetObjectW(info.hbmMask, sizeof bits, &bits);
        bits.bmHeight /= 2;  // the AND half above the XOR half
    }
    DeleteObject(info.hbmMask);
    return SIZE{bits.bmWidth, bits.bmHeight};
}

// The marker icons of the program's own resources keep their size.
TEST(LoadIconCE, MarkersComeAtTheirOwnSize)
{
    const struct {
        int id;
        LONG size;
    } markers[] = {{IDI_CAR, 24}, {IDI_PERSON, 16}, {IDI_NORTH, 16}};
    for (const auto& marker : markers) {
        HICON icon = LoadIconCE(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(marker.id));
        ASSERT_NE(icon, nullptr) << marker.id;
        const SIZE size = IconSize(icon);
        EXPECT_EQ(size.cx, marker.size) << marker.id;
        EXPECT_EQ(size.cy, marker.size) << marker.id;
        EXPECT_TRUE(DestroyIconCE(icon)) << "marker " << marker.id << ", last error " << GetLastError();
    }
}

// The desktop's LoadIconW stretches the car to the system icon size and
// shares that copy; the car still comes at 24 x 24 afterwards.
TEST(LoadIconCE, StretchedCopyLoadedFirstIsNotTaken)
{
    HICON stretched = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_CAR));
    ASSERT_NE(stretched, nullptr);
    ASSERT_EQ(IconSize(stretched).cx, GetSystemMetrics(SM_CXICON));
    // At a system icon size of 24 the stretched copy could not be told from the right one, so the
    // case would prove nothing.
    ASSERT_NE(GetSystemMetrics(SM_CXICON), 24);

    for (int paint = 0; paint < 3; ++paint) {
        HICON icon = LoadIconCE(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_CAR));
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(IconSize(icon).cx, 24) << "load " << paint;
        EXPECT_EQ(IconSize(icon).cy, 24) << "load " << paint;
        // This is the plain desktop call, so the next round shows that LoadIconCE still delivers
        // after its last result was destroyed that way.
        DestroyIcon(icon);
    }
}

// Paint after paint: load, draw, destroy. Every load draws the same picture.
TEST(LoadIconCE, IconSurvivesEachPaintsDestroyIcon)
{
    auto draw = [] {
        HDC dc = CreateCompatibleDC(nullptr);
        uint32_t* bits = nullptr;
        HBITMAP bitmap = kivlode_test::CreateTopDownBitmap(dc, 16, 16, &bits);
        HGDIOBJ kept = SelectObject(dc, bitmap);
        PatBlt(dc, 0, 0, 16, 16, WHITENESS);
        HICON icon = LoadIconCE(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_NORTH));
        const BOOL drawn = DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
        DestroyIcon(icon);
        GdiFlush();
        std::vector<uint32_t> pixels(bits, bits + 256);
        SelectObject(dc, kept);
        DeleteObject(bitmap);
        DeleteDC(dc);
        return drawn ? pixels : std::vector<uint32_t>{};
    };
    const std::vector<uint32_t> first = draw();
    ASSERT_EQ(first.size(), 256u);
    EXPECT_NE(first, std::vector<uint32_t>(256, 0xFFFFFFFF)) << "the north marker draws something";
    for (int paint = 0; paint < 3; ++paint) {
        EXPECT_EQ(draw(), first) << "paint " << paint;
    }
}

// Shared as LoadIconW shares: a second load of a marker is the same icon,
// and each marker its own.
TEST(LoadIconCE, EachMarkerIsLoadedOnceAndKeptApart)
{
    const int ids[] = {IDI_CAR, IDI_PERSON, IDI_NORTH};
    std::vector<HICON> first;
    for (int id : ids) {
        first.push_back(LoadIconCE(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id)));
        ASSERT_NE(first.back(), nullptr) << id;
    }
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(LoadIconCE(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(ids[i])), first[i]) << ids[i];
        // Starting at i + 1 compares each pair once: car with person, car with north, person with
        // north.
        for (size_t j = i + 1; j < first.size(); ++j) {
            EXPECT_NE(first[i], first[j]) << ids[i] << " and " << ids[j];
        }
    }
}

// The stretched shared copy of the car is not the car, so each load makes
// an icon of its own, which DestroyIconCE does destroy; the shared markers
// stay.
TEST(DestroyIconCE, DestroysOwnCopiesAndKeepsSharedIcons)
{
    HICON stretched = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_CAR));
    ASSERT_NE(stretched, nullptr);
    HICON own = LoadIconCE(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_CAR));
    ASSERT_NE(own, nullptr);
    ASSERT_NE(own, stretched);
    EXPECT_TRUE(DestroyIconCE(own)) << "the car's own copy, last error " << GetLastError();
    ICONINFO info{};
    EXPECT_FALSE(GetIconInfo(own, &info)) << "the car's own copy is gone";

    HICON north = LoadIconCE(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_NORTH));
    ASSERT_NE(north, nullptr);
    EXPECT_TRUE(DestroyIconCE(north)) << "the shared north marker, last error " << GetLastError();
    ASSERT_TRUE(GetIconInfo(north, &info)) << "the shared north marker stays";
    DeleteObject(info.hbmMask);
    if (info.hbmColor != nullptr) {
        DeleteObject(info.hbmColor);
    }
    EXPECT_EQ(LoadIconCE(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_NORTH)), north);
}

// The markers as LoadIconCE gives them draw the pixels of the resource's
// own icons, on any background: the car's clear pixels leave it as it is.
TEST(LoadIconCE, MarkersDrawAsTheResourcesOwnIcons)
{
    auto draw = [](HICON icon, COLORREF background) {
        HDC dc = CreateCompatibleDC(nullptr);
        uint32_t* bits = nullptr;
        HBITMAP bitmap = kivlode_test::CreateTopDownBitmap(dc, 24, 24, &bits);
        HGDIOBJ kept = SelectObject(dc, bitmap);
        HBRUSH brush = CreateSolidBrush(background);
        RECT all{0, 0, 24, 24};
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
        GdiFlush();
        std::vector<uint32_t> pixels(bits, bits + 24 * 24);
        for (uint32_t& pixel : pixels) {
            pixel &= 0xFFFFFF;
        }
        SelectObject(dc, kept);
        DeleteObject(bitmap);
        DeleteDC(dc);
        return pixels;
    };
    for (int id : {IDI_CAR, IDI_PERSON, IDI_NORTH}) {
        HICON resource = static_cast<HICON>(
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
        ASSERT_NE(resource, nullptr) << id;
        HICON loaded = LoadIconCE(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id));
        ASSERT_NE(loaded, nullptr) << id;
        for (COLORREF background : {RGB(255, 255, 255), RGB(0, 0, 0), RGB(40, 160, 220)}) {
            const std::vector<uint32_t> expected = draw(resource, background);
            EXPECT_NE(expected, draw(nullptr, background)) << id << ": the icon draws something";
            EXPECT_EQ(draw(loaded, background), expected) << id << " on " << std::hex << background;
        }
        DestroyIcon(resource);
        DestroyIconCE(loaded);
    }
}

TEST(LoadIconCE, MissingIconIsNull)
{
    EXPECT_EQ(LoadIconCE(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(999)), nullptr);
    // The car's number is looked up in a module that does not have it. A loader that remembered
    // icons by number alone would wrongly give this program's car.
    EXPECT_EQ(LoadIconCE(GetModuleHandleW(L"kernel32.dll"), MAKEINTRESOURCEW(IDI_CAR)), nullptr);
}

}  // namespace
