#pragma once
// The BIN file: one bit plane (black and white) or two (four shades), one bit
// per pixel, eight pixels a byte with the leftmost in bit 7, rows top to
// bottom, no header. In four-shade mode the first plane holds each pixel's
// colour low bit and the second its high bit.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "RowPicture.h"

namespace granulon {

inline constexpr const char* kWidthNotMultipleOf8 = "Bitmap width must be a multiple of 8.";

inline bool WidthFitsBinFormat(int width) { return width % 8 == 0; }

// P = (width / 8) * height bytes.
std::size_t BinPlaneSize(int width, int height);
// P in black-and-white mode, 2P in four-shade mode.
std::size_t BinFileSize(int width, int height, bool fourShades);

// Packs one reduced row into its bytes of each plane; the second plane is
// only written in four-shade mode. Only the blue byte of each pixel is read.
void PackRow(const std::uint8_t* row, int width, bool fourShades, std::uint8_t* plane1,
             std::uint8_t* plane2);

// PackRow for a width that need not be a multiple of 8: the last byte holds
// the remaining pixels from bit 7 on and zero bits after them.
void PackRowPadded(const std::uint8_t* row, int width, bool fourShades, std::uint8_t* plane1,
                   std::uint8_t* plane2);

// Fills `out`, exactly BinFileSize(...) bytes, with both planes in one pass.
// The width must be a multiple of 8 (the caller checks).
template <RowPicture P>
void PackPlanes(P& picture, bool fourShades, std::span<std::uint8_t> out) {
    const int width = picture.Width();
    const int height = picture.Height();
    const std::size_t rowBytes = static_cast<std::size_t>(width / 8);
    const std::size_t plane = BinPlaneSize(width, height);
    std::uint8_t* first = out.data();
    std::uint8_t* second = fourShades ? out.data() + plane : nullptr;
    for (int y = 0; y < height; ++y) {
        const std::size_t w = rowBytes * static_cast<std::size_t>(y);
        PackRow(picture.ScanLine(y), width, fourShades, first + w, second ? second + w : nullptr);
    }
}

template <RowPicture P>
std::vector<std::uint8_t> PackPlanes(P& picture, bool fourShades) {
    std::vector<std::uint8_t> out(BinFileSize(picture.Width(), picture.Height(), fourShades));
    PackPlanes(picture, fourShades, std::span<std::uint8_t>(out));
    return out;
}

}  // namespace granulon
