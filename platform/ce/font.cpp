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

// The verdict on a request checked before; none for a new one.
std::optional<bool> KnownVerdict(const LOGFONTW& request)
{
    std::lock_guard lock(verdictGuard);
    if (lastVerdict && std::memcmp(&lastVerdict->request, &request, sizeof request) == 0) {
        return lastVerdict->raster;
    }
    return std::nullopt;
}

void RememberVerdict(const LOGFONTW& request, bool raster)
{
    std::lock_guard lock(verdictGuard);
    lastVerdict = Verdict{request, raster};
}

HFONT CreateScalable(const LOGFONTW& font)
{
    LOGFONTW scalable = font;
    static_assert(sizeof kScalableFace <= sizeof scalable.lfFaceName);
    lstrcpynW(scalable.lfFaceName, kScalableFace, LF_FACESIZE);
    scalable.lfOutPrecision = OUT_TT_PRECIS;
    return CreateFontIndirectW(&scalable);
}

}  // namespace

HFONT CreateFontIndirectCE(const LOGFONTW* font)
{
    // A request known to realise as raster goes straight to the scalable
    // face: the raster font is made only to be checked, once.
    const std::optional<bool> known = KnownVerdict(*font);
    if (known == false) {
        return CreateFontIndirectW(font);
    }
    if (!known) {
        HFONT created = CreateFontIndirectW(font);
        if (created == nullptr) {
            return nullptr;
        }
        const bool raster = RealisesAsRaster(created);
        RememberVerdict(*font, raster);
        if (!raster) {
            return created;
        }
        DeleteObject(created);
    }
    HFONT replacement = CreateScalable(*font);
    return replacement != nullptr ? replacement : CreateFontIndirectW(font);
}
