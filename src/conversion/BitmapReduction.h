#pragma once
// The desktop program's Convert: a whole picture reduced to its gray levels.
// Apart from the row conversions so that the program links the bitmap and
// the reduction only, none of granulon-bin's streaming conversion.
#include "Bitmap.h"
#include "ConversionSettings.h"

namespace granulon {

// Reduces the bitmap in place; any pixel format becomes 24 bits first.
void ReduceBitmap(TBitmap& bitmap, const TConversionSettings& settings);
// Makes `reduced` the reduced copy of `source` at 24 bits, the program's
// Convert. The copy keeps reduced's pixel memory when the sizes allow, so
// converting the same picture again touches no fresh memory.
void ReduceBitmap(const TBitmap& source, TBitmap& reduced, const TConversionSettings& settings);

}  // namespace granulon
