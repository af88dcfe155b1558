// An icon as its pixels, so that it can cross processes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace kivlode::shell {

struct IconPixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> bgra;  // top-down rows, straight alpha

    bool empty() const { return bgra.empty(); }
    friend bool operator==(const IconPixels&, const IconPixels&) = default;
    friend auto operator<=>(const IconPixels&, const IconPixels&) = default;
};

constexpr int kMaxIconSide = 256;

// Empty for a null or unreadable icon.
IconPixels CaptureIcon(HICON icon);
// The caller owns the icon; null for empty pixels.
HICON CreateIconFromPixels(const IconPixels& pixels);

}  // namespace kivlode::shell
