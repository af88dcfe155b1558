#include "platform/ce/ce.h"

#include <cstring>
#include <mutex>
#include <optional>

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

// The last request checked and what it realised as. A paint asks for the
// same font every time, and the check (a DC of its own and the metrics)
// costs more than making the font; the fonts installed do not change while
// the program runs.
struct Verdict {
    LOGFONTW request;
    bool raster;
};
std::mutex verdictGuard;
std::optional<Verdict> lastVerdict;

bool IsRasterRequest(const LOGFONTW& request, HFONT created)
{
    {
        std::lock_guard lock(verdictGuard);
        if (lastVerdict && std::memcmp(&lastVerdict->request, &request, sizeof request) == 0) {
            return lastVerdict->raster;
        }
    }
    const bool raster = RealisesAsRaster(created);
    std::lock_guard lock(verdictGuard);
    lastVerdict = Verdict{request, raster};
    return raster;
}

}  // namespace

HFONT CreateFontIndirectCE(const LOGFONTW* font)
{
    HFONT created = CreateFontIndirectW(font);
    if (created == nullptr || !IsRasterRequest(*font, created)) {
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
