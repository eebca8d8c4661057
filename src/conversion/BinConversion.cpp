#include "BinConversion.h"

#include <memory>
#include <span>
#include <utility>

#include "CheckedSize.h"
#include "Exceptions.h"
#include "MemoryBudget.h"
#include "PictureSources.h"
#include "Refusals.h"
#include "RowPipeline.h"
#include "Texts.h"

namespace granulon {

namespace {

// The packed tiles become the distinct ones, and the maps are made of
// them when asked.
void KeepTilesOnce(const TConversionRequest& request, const TLayout& layout, PixelBytes& bytes,
                   TOutputDescription& description, TBinConversion& result) {
    TTileSet set = DistinctTiles(bytes, TileBytes(layout), request.TileMatch);
    if (request.TileMap) {
        auto map = TileMapBytes(set);
        if (!map) {
            if (request.TileMatch == TTileMatch::None)
                throw Exception(Message(
                    "%s tiles: a tile map of one byte a tile numbers at most %s (--unique-tiles keeps each distinct "
                    "tile once); nothing written",
                    set.Count, kMostMappedTiles));
            throw Exception(
                Message("%s distinct tiles: a tile map of one byte a tile numbers at most %s; nothing written",
                        set.Count, kMostMappedTiles));
        }
        result.TileMap = std::move(*map);
    }
    if (request.TileAttributes) result.Attributes = std::move(set.Attributes);
    if (request.TileMatch != TTileMatch::None) {
        bytes = PixelBytes(set.Tiles.begin(), set.Tiles.end());
        description.DistinctTiles = set.Count;
    }
}

TBinConversion ConvertRows(std::unique_ptr<TPictureRows> picture, TPictureRows& reader,
                           const TConversionRequest& request) {
    TBinConversion result;
    const int width = picture->Width();
    const int height = picture->Height();
    result.Width = width;
    result.Height = height;
    if (width == 0 || height == 0) return result;

    const TLayout layout = OutputLayout(request);
    TOutputDescription description = request.Description;
    description.Width = width;
    description.Height = height;
    description.Levels = layout.Levels;
    CheckFormatSize(request.Format, description);
    result.SizeRefusal = LayoutSizeRefusal(layout, width, height);
    if (result.SizeRefusal && !request.KeepGray) return result;
    const auto w = static_cast<std::size_t>(width);
    const std::size_t outputBytes = result.SizeRefusal ? 0 : LayoutSize(layout, width, height);
    const std::size_t grayBytes = request.KeepGray ? w * static_cast<std::size_t>(height) : 0;
    const bool tileSet = !result.SizeRefusal && layout.Arrangement == TArrangement::Tiles &&
                         (request.TileMatch != TTileMatch::None || request.TileMap || request.TileAttributes);
    const std::uint64_t tileSetBytes = tileSet ? TileSetMemory(outputBytes / TileBytes(layout), TileBytes(layout)) : 0;
    // Every large buffer of the conversion, counted before any is made; a
    // picture that needs more than the whole budget is refused.
    const TMemoryReservation reservation(
        CheckedPictureBytes(width, height, picture->WholePictureBytes() + outputBytes + grayBytes + tileSetBytes));
    // Held after the reservation, so that a reader's whole picture is freed
    // before its share of the budget goes back, whether the rows end or
    // fail: with -j, another conversion may take that share at once.
    const std::unique_ptr<TPictureRows> rows = std::move(picture);
    // The output comes from fresh pages, on huge pages where the system
    // allows, committed as the rows reach them: a picture whose data stops
    // short costs no more than the rows it gave.
    PixelBytes bytes;
    if (!result.SizeRefusal) bytes.resize(outputBytes);
    if (request.KeepGray) result.Gray.resize(grayBytes);
    ReduceInParts(*rows, request, result.SizeRefusal ? nullptr : &layout, std::span<std::uint8_t>(bytes),
                  request.KeepGray ? result.Gray.data() : nullptr, request.Tally ? &result.Tally : nullptr);
    result.Frames = reader.FramesInFile();
    if (tileSet) KeepTilesOnce(request, layout, bytes, description, result);
    if (!result.SizeRefusal) {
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

TBinConversion ConvertPictureFile(const std::string& fileName, const TConversionRequest& request) {
    std::unique_ptr<TPictureRows> rows = OpenPictureRows(fileName, request.Read);
    if (!rows) return {};
    // The reader itself, which the geometry's steps own, counts the frames.
    TPictureRows& reader = *rows;
    return ConvertRows(ApplyGeometry(std::move(rows), request.Geometry), reader, request);
}

}  // namespace granulon
