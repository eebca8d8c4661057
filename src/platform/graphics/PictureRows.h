#pragma once
// A picture read one row at a time, top row first, as 24-bit rows (blue,
// green, red per pixel). granulon-bin converts from this, so a picture of any
// size costs a few rows of memory on the way to its output instead of a copy
// of the whole picture. Every input format (BMP, PNG, netpbm, JPEG, GIF,
// WebP) offers it.
#include <cstdint>
#include <memory>
#include <span>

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

    // Up to `count` of the next rows, at least one while any remain, where
    // the reader holds them, as ReadRow would give them: the caller may
    // change them in place until its next call of either. A reader whose stored rows are already
    // 24-bit rows (an uncompressed 24-bit BMP) lends them, so a converter
    // reduces them there instead of copying each first; the others lend
    // nothing (an empty span) and are read.
    virtual std::span<std::uint8_t* const> LendRows(int count) {
        static_cast<void>(count);
        return {};
    }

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

    // What a reader that cannot stream (an interlaced PNG, an RLE bitmap)
    // allocates for the whole picture at the first row, known with the size
    // so that a caller counts it against its memory budget before; 0 for a
    // reader that holds a few rows.
    virtual std::uint64_t WholePictureBytes() const { return 0; }

    // How many frames the file holds, asked once every row has been read:
    // 1 for a still picture; an animation's first-frame reader counts on
    // through the file (a damaged later frame ends the count, failing
    // nothing, since the picture is the first frame); 0: not known.
    virtual int FramesInFile() { return 1; }

    // A second reader of this picture whose first row is row `first`, which
    // reads at the same time as this one, on another thread, and is gone
    // before it: so that threads share a big picture's rows. Asked before
    // any row is read. nullptr from a reader whose rows only come in turn
    // (compressed or interlaced data, a stream, a geometry's step).
    virtual std::unique_ptr<TPictureRows> RowsFrom(int first) {
        static_cast<void>(first);
        return nullptr;
    }
};

}  // namespace granulon
