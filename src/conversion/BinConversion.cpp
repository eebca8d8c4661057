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
#include "MemoryBudget.h"
#include "ReaderTable.h"
#include "Reduction.h"

namespace granulon {

namespace {

// Standard input is read no further than a file would be: kMaxGraphicFileBytes
// for a picture, or `limit` when the caller knows how much it needs.
std::unique_ptr<TByteSource> OpenSource(const std::string& fileName, std::uint64_t limit = kMaxGraphicFileBytes) {
    if (fileName == kStandardInputName) return StandardInputSource(limit);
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
    if (result.SizeRefusal && !request.KeepGray) return result;
    const auto w = static_cast<std::size_t>(width);
    const std::size_t outputBytes = result.SizeRefusal ? 0 : LayoutSize(layout, width, height);
    const std::size_t grayBytes = request.KeepGray ? w * static_cast<std::size_t>(height) : 0;
    // Every large buffer of the conversion, counted before any is made.
    const TMemoryReservation reservation(rows.WholePictureBytes() + outputBytes + grayBytes);
    // The output comes from fresh pages, on huge pages where the system
    // allows, committed as the rows reach them: a picture whose data stops
    // short costs no more than the rows it gave.
    PixelBytes bytes;
    std::unique_ptr<TLayoutPacker> packer;
    if (!result.SizeRefusal) {
        bytes.resize(outputBytes);
        packer = std::make_unique<TLayoutPacker>(layout, width, height, std::span<std::uint8_t>(bytes));
    }
    if (request.KeepGray) result.Gray.resize(grayBytes);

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
        if (request.Format == TOutputFormat::Bin) {
            result.File = std::move(bytes);
        } else {
            const std::vector<std::uint8_t> file = OutputFile(request.Format, description, bytes);
            result.File.assign(file.begin(), file.end());
        }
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

std::vector<std::uint8_t> DecodeLayoutFile(const std::string& fileName, const TLayout& layout, int width,
                                           int height) {
    if (const char* refusal = LayoutSizeRefusal(layout, width, height)) throw Exception(refusal);
    const std::uint64_t expected = LayoutSize(layout, width, height);
    // One byte more than needed tells a longer stream from the right one.
    const std::unique_ptr<TByteSource> source = OpenSource(fileName, expected + 1);
    const std::uint64_t size = source->Size();
    if (size != expected) {
        const bool cut = fileName == kStandardInputName && size > expected;
        throw Exception((cut ? "standard input holds more than " + std::to_string(expected)
                             : "the file holds " + std::to_string(size)) +
                        " bytes; " + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels in this layout take " + std::to_string(expected));
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(expected));
    if (source->ReadAt(0, bytes) != bytes.size()) throw EReadError("Erreur de lecture du flux");
    return DecodeLayout(layout, width, height, bytes);
}

}  // namespace granulon
