#pragma once
// A .bin read back (--decode): the bytes of a layout, or of frames in it,
// as gray levels. A file named .h or .c is a C header granulon-bin wrote,
// whose array (CArrays.h) holds the bytes of the .bin.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Frames.h"
#include "Layout.h"
#include "LvglImages.h"

namespace granulon {

// The bytes of a file that holds a width x height picture in `layout`
// (--decode), read back as gray levels, one byte a pixel, rows top to
// bottom. Raises Exception for a size the layout refuses and for a file
// that does not hold exactly the layout's bytes for that size.
std::vector<std::uint8_t> DecodeLayoutFile(const std::string& fileName, const TLayout& layout, int width, int height);
// The same for a .bin of frames (Frames.h): every frame's gray levels, one
// frame after another; `count` is set to the number of frames the file
// holds (from its size, or from its first offset when packed).
std::vector<std::uint8_t> DecodeFramesFile(const std::string& fileName, const TLayout& layout, int width, int height,
                                           TCompression compression, std::size_t& count);

// An LVGL image file of the version read back (--decode with an LVGL
// target): its size from its header, which must be `width` x `height` when
// those are not 0. Raises Exception for a file that is not one, a size
// past the picture limits, and damaged or unpackable data.
TLvglDecoded DecodeLvglFile(const std::string& fileName, TLvglVersion version, int width, int height);

}  // namespace granulon
