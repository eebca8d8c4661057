#pragma once
// The Windows bitmap (".bmp") decoder behind TPicture.
//
// Accepted: a 14-byte file header starting with "BM" (its other fields are
// not used: the pixel data is taken to follow the colour table directly);
// a 12-byte core header or an information header of 40 bytes or more; one
// plane; 1, 4, 8, 16, 24 or 32 bits per pixel, uncompressed, with bit-field
// masks (16 and 32 bits) or run-length encoded (RLE8, RLE4); a colour table of
// the used-colour count or, when that is 0, of 2^bits entries for indexed
// pictures; rows bottom-up or, with a negative height, top-down.
//
// Results: 1, 4 and 8-bit pictures stay indexed (pf1bit, pf4bit, pf8bit) with
// a palette of exactly 2^bits entries (entries the file does not give are
// black); every other picture becomes pf24bit, alpha dropped. Pixels the data
// does not reach (a file cut short, RLE deltas and early ends) keep all-zero
// bits: palette entry 0, or black.
//
// Errors (all derived from Exception):
//   EReadError      "Erreur de lecture du flux": shorter than the file header,
//                   or the information header, masks or colour table cut short;
//   EInvalidGraphic "Image bitmap incorrecte": not "BM", not one plane, or a
//                   form outside the list above (header size 13 to 39, more
//                   than 256 colours, unknown compression or bit count,
//                   embedded JPEG/PNG, a negative width, non-contiguous masks);
//   EOutOfResources a picture beyond the size limit, or memory exhausted.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "Bitmap.h"

namespace granulon {

inline constexpr const char* kInvalidBitmapMessage = "Image bitmap incorrecte";

struct BmpLimits {
    // Largest picture accepted, in pixels; never more than kMaxBitmapPixels.
    // The fuzzer lowers it so that forged sizes stay quick to allocate.
    std::int64_t maxPixels = kMaxBitmapPixels;
};

// Decodes a whole file. A file of 0 bytes gives an empty bitmap.
TBitmap DecodeBmp(std::span<const std::uint8_t> file, const BmpLimits& limits = {});

// Uncompressed 1, 4, 8 and 24-bit files keep their rows exactly as the
// bitmap does (same pixel layout, same padding to 32 bits), so their pixel
// data can go from the file straight into the bitmap instead of through a
// copy of the whole file: for a large picture that halves the memory the
// load touches, which is most of its time.
struct DirectBmp {
    TBitmap bitmap;               // sized, with its palette, every pixel zero
    std::uint64_t pixelOffset;    // where the pixel data begins in the file
    bool topDown;
    int bitsPerPixel;

    // Where row i of the file's pixel data goes: BytesPerLine() bytes.
    std::uint8_t* FileRow(std::size_t i);
};

// `head` is the start of the file. Gives nothing when the file is of another
// form, or when `head` does not hold its headers and colour table whole;
// DecodeBmp then reads it (and raises whatever error the file deserves).
std::optional<DirectBmp> PrepareDirectBmp(std::span<const std::uint8_t> head, const BmpLimits& limits = {});

// Once `bytesRead` bytes of pixel data went to FileRow(0), FileRow(1), ...:
// clears the row padding and a pixel the file cuts in half, so the bitmap is
// exactly what DecodeBmp makes of the same file.
void FinishDirectBmp(DirectBmp& direct, std::uint64_t bytesRead);

}  // namespace granulon
