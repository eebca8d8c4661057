/*
 * Brings a bitmap to 24 bits and reduces it there; the in-place form passes one bitmap as both
 * source and target.
 */
#include "BitmapReduction.h"

#include "Reduction.h"

namespace granulon {

void ReduceBitmap(TBitmap& bitmap, const TConversionSettings& settings) { ReduceBitmap(bitmap, bitmap, settings); }

void ReduceBitmap(const TBitmap& source, TBitmap& reduced, const TConversionSettings& settings) {
    reduced.AssignAs(source, TPixelFormat::pf24bit);
    ReducePicture(reduced, settings);
}

}  // namespace granulon
