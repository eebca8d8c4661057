#pragma once
// The Windows bitmap (".bmp") decoder behind TPicture.
//
// Accepted: a 14-byte file header starting with "BM" whose offset field
// says where the pixels begin when it points past the colour table and inside
// the file (otherwise they follow the table directly; for a core header, an
// offset inside the 2^bits-entry table ends the table there);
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
#include <memory>
#include <span>

#include "Bitmap.h"
#include "ByteSource.h"
#include "PictureRows.h"
#include "Texts.h"

namespace granulon {

inline constexpr const char* kInvalidBitmapMessage = N_("damaged bitmap");

struct BmpLimits {
    // Largest picture accepted, in pixels; never more than kMaxBitmapPixels.
    // The fuzzer lowers it so that forged sizes stay quick to allocate.
    std::int64_t maxPixels = kMaxBitmapPixels;
};

// No picture this loader accepts needs more: 4 bytes for each of the most
// pixels a bitmap may have, plus headers and colour table. Reading stops
// there, so a huge file costs no more than the largest real picture.
inline constexpr std::uint64_t kMaxGraphicFileBytes = std::uint64_t{kMaxBitmapPixels} * 4 + (1u << 20);

// Decodes a whole file, reading only the parts its headers point at. A file
// of 0 bytes gives an empty bitmap.
TBitmap DecodeBmp(TByteSource& source, const BmpLimits& limits = {});
TBitmap DecodeBmp(std::span<const std::uint8_t> file, const BmpLimits& limits = {});

// The same picture row by row in 24 bits, for granulon-bin: the rows of the
// picture DecodeBmp gives, converted to pf24bit, with the same errors for
// the headers, raised here. Where DecodeBmp tolerates pixel data cut short
// (the desktop program shows what there is), this refuses it with
// EInvalidGraphic "damaged bitmap file: the file ends too early, N of the
// picture's H rows are missing": uncompressed files here, RLE files at the
// first row. Uncompressed files are read a few rows at a time; RLE files are
// decoded whole at the first row (WholePictureBytes says how much that takes).
std::unique_ptr<TPictureRows> OpenBmpRows(std::unique_ptr<TByteSource> source, const BmpLimits& limits = {});

}  // namespace granulon
