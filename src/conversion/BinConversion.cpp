#include "BinConversion.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <utility>

#include <unistd.h>

#include "BinFormat.h"
#include "BmpDecoder.h"
#include "ByteSource.h"
#include "Exceptions.h"
#include "Picture.h"
#include "Reduction.h"

namespace granulon {

namespace {

std::vector<std::uint8_t> ReadStandardInput() {
    std::vector<std::uint8_t> bytes;
    std::uint8_t block[1 << 16];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EReadError("Erreur de lecture du flux");
        if (n == 0) break;
        bytes.insert(bytes.end(), block, block + n);
    }
    return bytes;
}

// Standard input read whole; its content, not a name, tells its kind.
std::unique_ptr<TByteSource> StandardInputSource() {
    std::vector<std::uint8_t> bytes = ReadStandardInput();
    if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M')
        throw EInvalidGraphic("unknown picture format on standard input (a bitmap starts with \"BM\")");
    return MemorySource(std::move(bytes));
}

TBitmap LoadBitmap(const std::string& fileName) {
    if (fileName == kStandardInputName) return DecodeBmp(*StandardInputSource());
    TPicture picture;
    picture.LoadFromFile(fileName);
    // The loaded picture is not needed afterwards, so it is reduced where
    // it lies instead of in a copy: a large picture is held only once.
    return std::move(picture.Bitmap());
}

// The rows of a bitmap file, or nothing for a picture of another kind (which
// converts as an empty picture once the loader has checked it).
std::unique_ptr<TPictureRows> OpenRows(const std::string& fileName) {
    if (fileName == kStandardInputName) return OpenBmpRows(StandardInputSource());
    if (GraphicKindOf(fileName) == TGraphicKind::Bitmap) return OpenBmpRows(OpenFileSource(fileName));
    TPicture picture;
    picture.LoadFromFile(fileName);
    return nullptr;
}

// Row by row from the file into the planes: the output is the only
// allocation the size of the picture.
TBinConversion ConvertRows(TPictureRows* rows, const TConversionSettings& settings) {
    TBinConversion result;
    result.WidthAccepted = true;
    if (!rows) return result;
    const int width = rows->Width();
    const int height = rows->Height();
    result.Width = width;
    result.Height = height;
    result.WidthAccepted = WidthFitsBinFormat(width);
    if (!result.WidthAccepted) return result;
    result.Bin.resize(BinFileSize(width, height, settings.FourShades));
    if (result.Bin.empty()) return result;

    const RowReducer reduce(settings);
    const std::size_t rowBytes = static_cast<std::size_t>(width / 8);
    std::uint8_t* first = result.Bin.data();
    std::uint8_t* second = settings.FourShades ? first + BinPlaneSize(width, height) : nullptr;
    std::vector<std::uint8_t> row(3 * static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        rows->ReadRow(row.data());
        reduce(row.data(), width);
        const std::size_t at = rowBytes * static_cast<std::size_t>(y);
        PackRow(row.data(), width, settings.FourShades, first + at, second ? second + at : nullptr);
    }
    return result;
}

}  // namespace

void ReduceBitmap(TBitmap& bitmap, const TConversionSettings& settings) {
    ReduceBitmap(bitmap, bitmap, settings);
}

void ReduceBitmap(const TBitmap& source, TBitmap& reduced, const TConversionSettings& settings) {
    reduced.AssignAs(source, TPixelFormat::pf24bit);
    ReducePicture(reduced, settings);
}

TBinConversion ConvertPictureFile(const std::string& fileName, const TConversionSettings& settings,
                                  bool keepReduced) {
    if (!keepReduced) return ConvertRows(OpenRows(fileName).get(), settings);
    TBinConversion result;
    TBitmap reduced = LoadBitmap(fileName);
    ReduceBitmap(reduced, settings);
    result.Width = reduced.Width();
    result.Height = reduced.Height();
    result.WidthAccepted = WidthFitsBinFormat(reduced.Width());
    if (result.WidthAccepted) result.Bin = PackPlanes(reduced, settings.FourShades);
    result.Reduced = std::move(reduced);
    return result;
}

}  // namespace granulon
