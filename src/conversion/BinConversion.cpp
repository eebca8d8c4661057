#include "BinConversion.h"

#include <cstdio>
#include <utility>

#include "BinFormat.h"
#include "BmpDecoder.h"
#include "Exceptions.h"
#include "Picture.h"
#include "Reduction.h"
#include "SystemFiles.h"

namespace granulon {

namespace {

std::vector<std::uint8_t> ReadStandardInput() {
    try {
        return os::ReadStandardInput();
    } catch (const os::SystemError&) {
        throw EReadError("Erreur de lecture du flux");
    }
}

TBitmap LoadBitmap(const std::string& fileName) {
    if (fileName == kStandardInputName) {
        const std::vector<std::uint8_t> bytes = ReadStandardInput();
        if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M')
            throw EInvalidGraphic("unknown picture format on standard input (a bitmap starts with \"BM\")");
        return DecodeBmp(bytes);
    }
    TPicture picture;
    picture.LoadFromFile(fileName);
    // The loaded picture is not needed afterwards, so it is reduced where
    // it lies instead of in a copy: a large picture is held only once.
    return std::move(picture.Bitmap());
}

}  // namespace

void ReduceBitmap(TBitmap& bitmap, const TConversionSettings& settings) {
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    ReducePicture(bitmap, settings);
}

TBinConversion ConvertPictureFile(const std::string& fileName, const TConversionSettings& settings,
                                  bool keepReduced) {
    TBinConversion result;
    TBitmap reduced = LoadBitmap(fileName);
    ReduceBitmap(reduced, settings);
    result.Width = reduced.Width();
    result.Height = reduced.Height();
    result.WidthAccepted = WidthFitsBinFormat(reduced.Width());
    if (result.WidthAccepted) result.Bin = PackPlanes(reduced, settings.FourShades);
    if (keepReduced) result.Reduced = std::move(reduced);
    return result;
}

}  // namespace granulon
