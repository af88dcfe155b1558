/*
 * Checks CreateFontIndirectCE by the font that GDI really uses, not by the one requested. Realise
 * selects a font into a memory device context and reads back its face, height, weight and kind.
 * One test asks for the stock system font at two heights; the other first shows that the desktop
 * call gives a raster font for the same request, then that the CE call gives a scalable one of the
 * exact height.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "platform/ce/ce.h"

namespace {

struct Realised {
    std::wstring face;
    LONG characterHeight;  // cell height less internal leading
    LONG weight;
    bool scalable;
};

// GDI matches a request to a real font when it is selected, so the metrics are read after that.
// The old object is put back before the context goes, which leaves the font free for the caller,
// who still owns it and must delete it.
Realised Realise(HFONT font)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ kept = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    wchar_t face[LF_FACESIZE] = L"";
    GetTextFaceW(dc, LF_FACESIZE, face);
    SelectObject(dc, kept);
    DeleteDC(dc);
    // A negative lfHeight asks for this character height, so a request of -21 should give 21 here.
    // A raster font has neither of the two pitch flags.
    return {face, metrics.tmHeight - metrics.tmInternalLeading, metrics.tmWeight,
            (metrics.tmPitchAndFamily & (TMPF_VECTOR | TMPF_TRUETYPE)) != 0};
}

// Fields left at zero let GDI choose. A face name longer than the field is cut to fit with its
// terminator.
LOGFONTW Request(const wchar_t* face, LONG height)
{
    LOGFONTW font{};
    font.lfHeight = height;
    font.lfWeight = FW_NORMAL;
    lstrcpynW(font.lfFaceName, face, LF_FACESIZE);
    return font;
}

// The stock system font, as the guidance paint asks for it at 96 and 192 dpi.
TEST(CreateFontIndirectCE, SystemFontComesOutAtTheRequestedHeight)
{
    for (LONG height : {-11, -21}) {
        LOGFONTW font;
        ASSERT_EQ(GetObjectW(GetStockObject(SYSTEM_FONT), sizeof font, &font), int{sizeof font});
        font.lfWeight = FW_NORMAL;
        font.lfHeight = height;
        HFONT created = CreateFontIndirectCE(&font);
        ASSERT_NE(created, nullptr);
        const Realised realised = Realise(created);
        DeleteObject(created);
        EXPECT_TRUE(realised.scalable) << height;
        EXPECT_EQ(realised.characterHeight, -height);
        EXPECT_EQ(realised.weight, FW_NORMAL);
    }
}

// A raster face does not scale; CE's fonts do. Wine's own raster MS Sans
// Serif (fonts-wine) stands for the desktop's raster "System".
TEST(CreateFontIndirectCE, RasterFaceIsReplacedByAScalableOne)
{
    // Wine shows the root of the Unix file system as drive Z:.
    const wchar_t rasterFile[] = L"Z:\\usr\\share\\wine\\fonts\\sserife.fon";
    // FR_PRIVATE keeps the font to this process. The call returns the number of fonts added, so 0
    // means that none was loaded.
    ASSERT_GT(AddFontResourceExW(rasterFile, FR_PRIVATE, nullptr), 0);
    const LOGFONTW request = Request(L"MS Sans Serif", -21);

    HFONT desktop = CreateFontIndirectW(&request);
    const Realised raster = Realise(desktop);
    DeleteObject(desktop);
    // These three checks make sure the desktop call yields the raster face at a height other than
    // 21. Without them the CE checks below could pass with nothing to replace.
    ASSERT_EQ(raster.face, L"MS Sans Serif");
    ASSERT_FALSE(raster.scalable) << "the fixture must realise as a raster face";
    ASSERT_NE(raster.characterHeight, 21);

    HFONT ce = CreateFontIndirectCE(&request);
    ASSERT_NE(ce, nullptr);
    const Realised scaled = Realise(ce);
    DeleteObject(ce);
    EXPECT_TRUE(scaled.scalable) << "realised as the raster " << scaled.face;
    EXPECT_EQ(scaled.characterHeight, 21);
    EXPECT_EQ(scaled.weight, FW_NORMAL);

    // Removal needs the same file name and flags as the call that added the font.
    RemoveFontResourceExW(rasterFile, FR_PRIVATE, nullptr);
}

}  // namespace
