#pragma once
// The picture formats granulon-bin reads besides the loader's: PNG (through
// libspng) and netpbm (P1 to P6). Each is read one row at a time as 24-bit
// rows; the desktop program's loader does not know them.
//
// Both take the bitmap's size limits (kMaxBitmapSide, kMaxBitmapPixels) and
// refuse a larger picture with EOutOfResources before reading any pixel. A
// damaged file raises EInvalidGraphic naming the cause; a failing read
// raises the source's EReadError.
//
// Samples become 8 bits by rounding v * 255 / maxval (16-bit PNG samples:
// maxval 65535). Transparent and partly transparent pixels are laid over
// white, the colour of the paper the displays imitate.
#include <cstdint>
#include <memory>

#include "Bitmap.h"
#include "ByteSource.h"
#include "PictureRows.h"

namespace granulon {

// Every colour type and bit depth, palettes, tRNS transparency, interlaced
// pictures (these are decoded whole at the first row, in 8 bits: one byte a
// pixel for gray levels and palette indices, three for colours). Every
// chunk's checksum is checked up to IEND, which must be there, after the
// last row; a palette index beyond the palette is damage. maxPixels lowers
// the size limit (the fuzzer's).
std::unique_ptr<TPictureRows> OpenPngRows(std::unique_ptr<TByteSource> source,
                                          std::int64_t maxPixels = kMaxBitmapPixels);

// P1 to P6, any maxval from 1 to 65535, comments in the header.
std::unique_ptr<TPictureRows> OpenPnmRows(std::unique_ptr<TByteSource> source,
                                          std::int64_t maxPixels = kMaxBitmapPixels);

}  // namespace granulon
