#pragma once
// A picture turned upright (or turned any of the eight ways a square can
// be) on its way out of a reader: the EXIF orientation of a photograph.
// Mirroring left and right keeps rows streaming; every other turn needs the
// whole picture, which is held once, 3 bytes a pixel, when the first row is
// asked for.
#include <memory>

#include "PictureRows.h"

namespace granulon {

// Each pixel (x, y) of the turned picture is taken from the stored picture
// at (u, v) = Transpose ? (y, x) : (x, y), mirrored by MirrorX (u becomes
// width - 1 - u) and by MirrorY (v becomes height - 1 - v).
struct TOrientation {
    bool Transpose = false, MirrorX = false, MirrorY = false;

    // The EXIF orientation tag: 1 upright, 2 mirrored, 3 turned half round,
    // 4 upside down mirrored, 5 to 8 on their side (6: the picture is shown
    // turned 90 degrees clockwise). Any other value counts as 1.
    static TOrientation FromExif(int tag);
    bool IsIdentity() const { return !Transpose && !MirrorX && !MirrorY; }
    bool operator==(const TOrientation&) const = default;
};

// The rows of `rows` turned by `orientation`; `rows` itself when nothing
// changes. DecodeScaled passes through to the reader before the first row.
std::unique_ptr<TPictureRows> Oriented(std::unique_ptr<TPictureRows> rows, TOrientation orientation);

}  // namespace granulon
