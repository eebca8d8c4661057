#pragma once
// Writes a bitmap as the plainest BMP every reader takes: 24 bits per pixel,
// BITMAPINFOHEADER, rows bottom-up, no compression, no colour table.
#include <cstdint>
#include <string>
#include <vector>

#include "Bitmap.h"

namespace granulon {

// The whole file's bytes. A bitmap of another pixel format is converted to
// 24 bits on a copy; the caller's bitmap is left as it is.
std::vector<std::uint8_t> EncodeBitmap24(const TBitmap& bitmap);

// EncodeBitmap24 written through WriteFileAtomically: the file is either the
// complete picture or what it was before. Raises EWriteError on failure.
void SaveBitmapToFile(const TBitmap& bitmap, const std::string& fileName);

}  // namespace granulon
