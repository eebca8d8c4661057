#pragma once
// One picture file to BIN bytes, the way the program's Convert and Make BIN
// File commands do it: load, take the bitmap, force 24 bits, reduce, pack.
// No user interface here, so the program and granulon-bin share it.
#include <cstdint>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "ConversionSettings.h"

namespace granulon {

// The name that stands for standard input: its content, not an extension,
// tells the kind of picture ("BM" starts a bitmap).
inline constexpr const char* kStandardInputName = "-";

struct TBinConversion {
    int Width = 0, Height = 0;       // the picture's size; 0 x 0 for a picture without pixels (icon, metafile)
    TBitmap Reduced;                 // the reduced 24-bit picture, when asked for (a preview)
    bool WidthAccepted = false;      // false: the BIN format refuses this width
    std::vector<std::uint8_t> Bin;   // the file's bytes; empty when refused
};

// Reduces the bitmap in place; any pixel format becomes 24 bits first.
void ReduceBitmap(TBitmap& bitmap, const TConversionSettings& settings);
// Makes `reduced` the reduced copy of `source` at 24 bits, the program's
// Convert. The copy keeps reduced's pixel memory when the sizes allow, so
// converting the same picture again touches no fresh memory.
void ReduceBitmap(const TBitmap& source, TBitmap& reduced, const TConversionSettings& settings);

// Loads fileName (or standard input for kStandardInputName) with the picture
// loader, raising its exceptions, and converts it. A picture of another kind
// than a bitmap converts as an empty picture. The width test does not raise:
// the reduced picture stays available, for a preview, when the BIN file is
// refused. Without keepReduced, Reduced stays empty and the conversion may
// go row by row without holding the picture.
TBinConversion ConvertPictureFile(const std::string& fileName, const TConversionSettings& settings,
                                  bool keepReduced = true);

}  // namespace granulon
