#pragma once
// The threshold preview strip: a 512 x 50 picture whose column x shows the
// gray level of channel average x / 2, drawn as runs into one 1536-byte row
// that is then copied into every row.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "RowPicture.h"

namespace granulon {

inline constexpr int kPreviewWidth = 512;
inline constexpr int kPreviewHeight = 50;
inline constexpr int kPreviewRowBytes = 3 * kPreviewWidth;  // 6 bytes per position step

using PreviewRow = std::array<std::uint8_t, kPreviewRowBytes>;

// Fills the row template. The dialog only passes ordered positions within
// 0..255; anything else is clamped and ordered so the runs always add up to
// exactly one row.
void FillPreviewRow(PreviewRow& row, bool fourShades, int p1, int p2, int p3);

// Overwrites every pixel of a 24-bit picture of kPreviewWidth columns; a
// narrower picture gets the left part of each row.
template <WritableRowPicture P>
void DrawFrame(P& picture, bool fourShades, int p1, int p2, int p3) {
    PreviewRow row;
    FillPreviewRow(row, fourShades, p1, p2, p3);
    const auto bytes = static_cast<std::size_t>(std::clamp(3 * picture.Width(), 0, kPreviewRowBytes));
    const int height = picture.Height();
    for (int y = 0; y < height; ++y) std::memcpy(picture.ScanLine(y), row.data(), bytes);
}

}  // namespace granulon
