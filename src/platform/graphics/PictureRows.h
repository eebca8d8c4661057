#pragma once
// A picture read one row at a time, top row first, as 24-bit rows (blue,
// green, red per pixel). granulon-bin converts from this, so a picture of any
// size costs a few rows of memory on the way to its output instead of a copy
// of the whole picture. Every input format (BMP, PNG, netpbm, JPEG, GIF,
// WebP) offers it.
#include <cstdint>

namespace granulon {

class TPictureRows {
public:
    virtual ~TPictureRows() = default;

    // Known once the headers are read, before any pixel: a caller sizes and
    // checks its output first.
    virtual int Width() const = 0;
    virtual int Height() const = 0;

    // Fills `bgr` (3 * Width() bytes) with the next row; Height() calls in
    // all. Raises the decoder's exceptions for a damaged file.
    virtual void ReadRow(std::uint8_t* bgr) = 0;

    // Asks for the picture shrunk by `denominator` (2, 4 or 8) on each side,
    // from a reader that can decode it that small for less than the whole
    // picture costs (the JPEG reader, by the decoder's scaled decoding).
    // Called before the first row; returns false and changes nothing when
    // the reader cannot. After true, Width() and Height() are the former
    // size divided by `denominator` and rounded up, and the rows are those
    // of the smaller picture: the caller resamples what remains from there.
    virtual bool DecodeScaled(int denominator) {
        static_cast<void>(denominator);
        return false;
    }
};

}  // namespace granulon
