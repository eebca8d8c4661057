#include "BinConversion.h"

#include <utility>

#include "BinFormat.h"
#include "Picture.h"
#include "Reduction.h"

namespace granulon {

void ReduceBitmap(TBitmap& bitmap, const TConversionSettings& settings) {
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    ReducePicture(bitmap, settings);
}

TBinConversion ConvertPictureFile(const std::string& fileName, const TConversionSettings& settings) {
    TBinConversion result;
    {
        TPicture picture;
        picture.LoadFromFile(fileName);
        // The loaded picture is not needed afterwards, so it is reduced where
        // it lies instead of in a copy: a large picture is held only once.
        result.Reduced = std::move(picture.Bitmap());
    }
    ReduceBitmap(result.Reduced, settings);
    result.WidthAccepted = WidthFitsBinFormat(result.Reduced.Width());
    if (result.WidthAccepted) result.Bin = PackPlanes(result.Reduced, settings.FourShades);
    return result;
}

}  // namespace granulon
