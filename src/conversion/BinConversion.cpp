#include "BinConversion.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <span>
#include <utility>

#include "ByteReader.h"
#include "ByteSource.h"
#include "Exceptions.h"
#include "Files.h"
#include "LargeMemory.h"
#include "ReaderTable.h"
#include "Reduction.h"

namespace granulon {

namespace {

std::unique_ptr<TByteSource> OpenSource(const std::string& fileName) {
    if (fileName == kStandardInputName) return MemorySource(ReadStandardInput());
    return OpenFileSource(fileName);
}

// The rows of the picture, or nothing for a picture of another kind (which
// converts as an empty picture once it has been checked).
std::unique_ptr<TPictureRows> OpenRows(const std::string& fileName) {
    if (fileName == kStandardInputName) {
        std::unique_ptr<TByteSource> source = OpenSource(fileName);
        const TReaderRow& reader = ReaderByContent(*source);
        return reader.Open(std::move(source), fileName);
    }
    const TReaderRow& reader = ReaderByExtension(fileName);
    return reader.Open(OpenSource(fileName), fileName);
}

// Row by row from the reader through the ditherer into the layout: besides
// the output and the kept gray picture, a block of rows is all it holds.
TBinConversion ConvertRows(TPictureRows& rows, const TConversionRequest& request) {
    TBinConversion result;
    const int width = rows.Width();
    const int height = rows.Height();
    result.Width = width;
    result.Height = height;
    if (width == 0 || height == 0) return result;

    const TLayout layout = FormatLayout(request.Format, RequestedLayout(request));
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

TLayout RequestedLayout(const TConversionRequest& request) {
    TLayout layout = request.Layout;
    layout.FourShades = request.Settings.FourShades;
    return layout;
}

void ReduceBitmap(TBitmap& bitmap, const TConversionSettings& settings) {
    ReduceBitmap(bitmap, bitmap, settings);
}

void ReduceBitmap(const TBitmap& source, TBitmap& reduced, const TConversionSettings& settings) {
    reduced.AssignAs(source, TPixelFormat::pf24bit);
    ReducePicture(reduced, settings);
}

TBinConversion ConvertPictureFile(const std::string& fileName, const TConversionRequest& request) {
    const std::unique_ptr<TPictureRows> rows = OpenRows(fileName);
    if (!rows) return {};
    return ConvertRows(*rows, request);
}

std::string SizeRefusalText(const TLayout& layout, int width, int height) {
    const char* refusal = LayoutSizeRefusal(layout, width, height);
    if (refusal == nullptr) return {};
    if (refusal == kHeightNotMultipleOf8) return Message("height %s is not a multiple of 8", height);
    if (refusal == kWidthNotMultipleOf4) return Message("width %s is not a multiple of 4", width);
    if (refusal == kSidesNotMultipleOf8 && width % 8 != 0 && height % 8 != 0)
        return Message("width %s and height %s are not multiples of 8", width, height);
    if (refusal == kSidesNotMultipleOf8 && width % 8 == 0) return Message("height %s is not a multiple of 8", height);
    return Message("width %s is not a multiple of 8", width);
}

std::vector<std::uint8_t> DecodeLayoutFile(const std::string& fileName, const TLayout& layout, int width,
                                           int height) {
    if (const std::string refusal = SizeRefusalText(layout, width, height); !refusal.empty()) throw Exception(refusal);
    const std::unique_ptr<TByteSource> source = OpenSource(fileName);
    const std::uint64_t expected = LayoutSize(layout, width, height);
    if (source->Size() != expected)
        throw Exception(Plural("the file holds %s byte; %s x %s pixels in this layout take %s",
                               "the file holds %s bytes; %s x %s pixels in this layout take %s",
                               static_cast<unsigned long>(source->Size()),
                               source->Size(), width, height, expected));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(expected));
    if (source->ReadAt(0, bytes) != bytes.size()) throw EReadError(Tr(kReadErrorMessage));
    return DecodeLayout(layout, width, height, bytes);
}

}  // namespace granulon
