#pragma once
// LZ4's raw block, as LVGL's LZ4-compressed images hold it (liblz4's
// LZ4_compress_default, no frame around it). LZ4 is an optional part of
// granulon-bin: a build without liblz4 has no compressor.
#include "LvglImages.h"
#include "OutputFormats.h"

namespace granulon {

// The compressor; nullptr when this build has no LZ4.
TLz4Compressor Lz4Compressor();
// The block's inverse (--decode); nullptr likewise.
TLz4Decompressor Lz4Decompressor();

}  // namespace granulon
