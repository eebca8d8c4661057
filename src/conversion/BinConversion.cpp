#include "BinConversion.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <span>
#include <utility>

#include "BmpDecoder.h"
#include "ByteSource.h"
#include "Exceptions.h"
#include "Files.h"
#include "LargeMemory.h"
#include "Picture.h"
#include "PictureReaders.h"
#include "Reduction.h"

namespace granulon {

namespace {

std::unique_ptr<TByteSource> OpenSource(const std::string& fileName) {
    if (fileName == kStandardInputName) return MemorySource(ReadStandardInput());
    return OpenFileSource(fileName);
}

enum class TReader { Bmp, Png, Pnm, Loader };

TReader ReaderByName(const std::string& fileName) {
    const std::string extension = LowerGraphicExtension(fileName);
    if (extension == "png") return TReader::Png;
    if (extension == "pbm" || extension == "pgm" || extension == "ppm" || extension == "pnm") return TReader::Pnm;
    return GraphicKindOf(fileName) == TGraphicKind::Bitmap ? TReader::Bmp : TReader::Loader;
}

TReader ReaderByContent(TByteSource& source) {
    static constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::array<std::uint8_t, 8> start{};
    const std::size_t n = source.ReadAt(0, start);
    if (n >= 2 && start[0] == 'B' && start[1] == 'M') return TReader::Bmp;
    if (n == 8 && std::memcmp(start.data(), kPngSignature, 8) == 0) return TReader::Png;
    if (n >= 2 && start[0] == 'P' && start[1] >= '1' && start[1] <= '6') return TReader::Pnm;
    throw EInvalidGraphic(
        "unknown picture format on standard input (a bitmap starts with \"BM\", a PNG picture with its "
        "signature, a netpbm picture with \"P1\" to \"P6\")");
}

}  // namespace

std::unique_ptr<TPictureRows> OpenPictureRows(const std::string& fileName) {
    TReader reader;
    std::unique_ptr<TByteSource> source;
    if (fileName == kStandardInputName) {
        source = OpenSource(fileName);
        reader = ReaderByContent(*source);
    } else {
        reader = ReaderByName(fileName);
        if (reader == TReader::Loader) {
            TPicture picture;
            picture.LoadFromFile(fileName);
            return nullptr;
        }
        source = OpenSource(fileName);
    }
    switch (reader) {
        case TReader::Png: return OpenPngRows(std::move(source));
        case TReader::Pnm: return OpenPnmRows(std::move(source));
        default: return OpenBmpRows(std::move(source));
    }
}

namespace {

// Row by row from the reader through the ditherer into the layout: besides
// the output and the kept gray picture, a block of rows is all it holds.
TBinConversion ConvertRows(TPictureRows& rows, const TConversionRequest& request) {
    TBinConversion result;
    const int width = rows.Width();
    const int height = rows.Height();
    result.Width = width;
    result.Height = height;
    if (width == 0 || height == 0) return result;

    TLayout options = request.Layout;
    options.FourShades = request.Settings.FourShades;
    const TLayout layout = FormatLayout(request.Format, options);
    result.SizeRefusal = LayoutSizeRefusal(layout, width, height);
    std::vector<std::uint8_t> bytes;
    std::unique_ptr<TLayoutPacker> packer;
    if (!result.SizeRefusal) {
        // The output is the one large allocation of a conversion; huge pages
        // spare most of the page faults of its first writes.
        const std::size_t size = LayoutSize(layout, width, height);
        bytes.reserve(size);
        AdviseHugePages(bytes.data(), bytes.capacity());
        bytes.resize(size);
        packer = std::make_unique<TLayoutPacker>(layout, width, height, std::span<std::uint8_t>(bytes));
    } else if (!request.KeepGray) {
        return result;
    }
    const auto w = static_cast<std::size_t>(width);
    if (request.KeepGray) result.Gray.resize(w * static_cast<std::size_t>(height));

    // Error diffusion runs fastest on blocks of rows; any other method takes
    // them as well.
    constexpr int kBlock = RowDitherer::kBlockRows;
    RowDitherer dither(request.Dither, request.Settings, width);
    std::vector<std::uint8_t> buffer(kBlock * 3 * w);
    std::array<std::uint8_t*, kBlock> block{};
    for (int r = 0; r < kBlock; ++r) block[static_cast<std::size_t>(r)] = buffer.data() + 3 * w * static_cast<std::size_t>(r);
    for (int y = 0; y < height; y += kBlock) {
        const int count = std::min(kBlock, height - y);
        for (int r = 0; r < count; ++r) rows.ReadRow(block[static_cast<std::size_t>(r)]);
        dither(block.data(), count);
        for (int r = 0; r < count; ++r) {
            const std::uint8_t* row = block[static_cast<std::size_t>(r)];
            if (packer) packer->PackRow(row);
            if (request.KeepGray) {
                std::uint8_t* gray = result.Gray.data() + w * static_cast<std::size_t>(y + r);
                for (std::size_t x = 0; x < w; ++x) gray[x] = row[3 * x];
            }
        }
    }
    if (packer) {
        TOutputDescription description = request.Description;
        description.Width = width;
        description.Height = height;
        // A BIN file is the layout's bytes themselves: no copy of them.
        result.File = request.Format == TOutputFormat::Bin ? std::move(bytes)
                                                           : OutputFile(request.Format, description, bytes);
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

TBinConversion ConvertPictureFile(const std::string& fileName, const TConversionRequest& request) {
    const std::unique_ptr<TPictureRows> rows = OpenPictureRows(fileName);
    if (!rows) return {};
    return ConvertRows(*rows, request);
}

std::vector<std::uint8_t> DecodeLayoutFile(const std::string& fileName, const TLayout& layout, int width,
                                           int height) {
    if (const char* refusal = LayoutSizeRefusal(layout, width, height)) throw Exception(refusal);
    const std::unique_ptr<TByteSource> source = OpenSource(fileName);
    const std::uint64_t expected = LayoutSize(layout, width, height);
    if (source->Size() != expected)
        throw Exception("the file holds " + std::to_string(source->Size()) + " bytes; " + std::to_string(width) +
                        " x " + std::to_string(height) + " pixels in this layout take " + std::to_string(expected));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(expected));
    if (source->ReadAt(0, bytes) != bytes.size()) throw EReadError("Erreur de lecture du flux");
    return DecodeLayout(layout, width, height, bytes);
}

}  // namespace granulon
