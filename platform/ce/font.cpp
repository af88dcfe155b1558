#include "platform/ce/ce.h"

namespace {

// CE's own system face.
constexpr wchar_t kScalableFace[] = L"Tahoma";

bool RealisesAsRaster(HFONT font)
{
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) {
        return false;
    }
    HGDIOBJ kept = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    const bool measured = GetTextMetricsW(dc, &metrics) != FALSE;
    SelectObject(dc, kept);
    DeleteDC(dc);
    // Raster faces carry neither the vector nor the TrueType bit.
    return measured && (metrics.tmPitchAndFamily & (TMPF_VECTOR | TMPF_TRUETYPE)) == 0;
}

}  // namespace

HFONT CreateFontIndirectCE(const LOGFONTW* font)
{
    HFONT created = CreateFontIndirectW(font);
    if (created == nullptr || !RealisesAsRaster(created)) {
        return created;
    }
    LOGFONTW scalable = *font;
    static_assert(sizeof kScalableFace <= sizeof scalable.lfFaceName);
    lstrcpynW(scalable.lfFaceName, kScalableFace, LF_FACESIZE);
    scalable.lfOutPrecision = OUT_TT_PRECIS;
    HFONT replacement = CreateFontIndirectW(&scalable);
    if (replacement == nullptr) {
        return created;
    }
    DeleteObject(created);
    return replacement;
}
