#include <gtest/gtest.h>

#include <windows.h>

#include "app/resource.h"
#include "platform/ce/ce.h"

namespace {

SIZE IconSize(HICON icon)
{
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) {
        return SIZE{0, 0};
    }
    BITMAP mask{};
    GetObjectW(info.hbmMask, sizeof mask, &mask);
    DeleteObject(info.hbmMask);
    if (info.hbmColor != nullptr) {
        DeleteObject(info.hbmColor);
    }
    // A monochrome icon's mask holds both halves, one above the other.
    return SIZE{mask.bmWidth, info.hbmColor != nullptr ? mask.bmHeight : mask.bmHeight / 2};
}

// The marker icons of the program's own resources keep their size, where
// the desktop's LoadIconW stretches them to the system icon size.
TEST(LoadIconCE, MarkersComeAtTheirOwnSize)
{
    HICON stretched = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_CAR));
    ASSERT_NE(stretched, nullptr);
    ASSERT_EQ(IconSize(stretched).cx, GetSystemMetrics(SM_CXICON));
    ASSERT_NE(GetSystemMetrics(SM_CXICON), 24) << "the desktop call would not show the difference";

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
        EXPECT_TRUE(DestroyIcon(icon)) << "the icon is the caller's";
    }
}

TEST(LoadIconCE, MissingIconIsNull)
{
    EXPECT_EQ(LoadIconCE(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(999)), nullptr);
    EXPECT_EQ(LoadIconCE(GetModuleHandleW(L"kernel32.dll"), MAKEINTRESOURCEW(IDI_CAR)), nullptr);
}

}  // namespace
