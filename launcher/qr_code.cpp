/*
 * Encodes text with libqrencode and draws its square of modules as half-block characters, so that
 * one text line carries two module rows.
 */
#include "launcher/qr_code.h"

#include <qrencode.h>

namespace kivlode::launcher {
namespace {

constexpr int kQuietZone = 4;
// Black on white, whatever the terminal's own colours; then back.
constexpr const char* kDarkOnLight = "\x1b[30;47m";
constexpr const char* kPlain = "\x1b[0m";

}  // namespace

std::string QrCodeForTerminal(const std::string& text)
{
    QRcode* code = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code)
        return "";
    const int width = code->width, side = width + 2 * kQuietZone;
    // Takes coordinates that include the quiet zone; whatever falls outside the symbol reads as
    // light. Bit 0 of a module byte is its colour.
    auto dark = [&](int row, int column) {
        row -= kQuietZone;
        column -= kQuietZone;
        return row >= 0 && row < width && column >= 0 && column < width && (code->data[row * width + column] & 1);
    };
    std::string out;
    // A 21-module code has side 29, giving 15 lines; the last has no bottom row.
    for (int row = 0; row < side; row += 2) {
        out += kDarkOnLight;
        for (int column = 0; column < side; ++column) {
            const bool top = dark(row, column), bottom = row + 1 < side && dark(row + 1, column);
            out += top && bottom ? "\u2588" : top ? "\u2580" : bottom ? "\u2584" : " ";
        }
        out += kPlain;
        out += "\n";
    }
    QRcode_free(code);
    return out;
}

}  // namespace kivlode::launcher
