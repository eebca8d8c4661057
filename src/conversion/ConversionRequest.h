#pragma once
// What a conversion is asked: the geometry, the reduction, the dither, the
// layout and the output format, the same for every input of a run. The
// conversions of a picture (BinConversion.h), of its frames
// (FrameConversion.h) and of a font (FontConversion.h) all take it.
#include <optional>

#include "Dithering.h"
#include "Frames.h"
#include "Geometry.h"
#include "Layout.h"
#include "OutputFormats.h"
#include "ReaderTable.h"
#include "Reduction.h"
#include "TileMaps.h"

namespace granulon {

// --sheet: the size of the cells a picture is cut into.
struct TSheetCell {
    int Width = 0, Height = 0;
};

struct TConversionRequest {
    TGeometry Geometry;                // crop, turn and resize, before the reduction
    TLevels Levels;                    // the level count and thresholds: the one place the mode is kept
    TGrayRule Gray = TGrayRule::Mean;  // the gray that the thresholds compare
    DitherMethod Dither = DitherMethod::None;
    TLayout Layout;  // the layout options; its Levels is not read (RequestedLayout)
    TOutputFormat Format = TOutputFormat::Bin;
    // For the C header and XBM formats: the array's name, the source and the
    // options named in the file. The size is the picture's.
    TOutputDescription Description;
    bool KeepGray = false;  // keep the reduced picture (a preview)
    bool Tally = false;     // count the picture's grays (TGrayTally, RowPipeline.h)
    TReadOptions Read;      // what the reader is asked (--no-orient)
    // For frames (ConvertPictureFrames): each picture cut into cells first,
    // and each frame packed.
    std::optional<TSheetCell> Sheet;
    TCompression Compression = TCompression::None;
    // The tiles layout's tiles kept once each (--unique-tiles,
    // --mirror-tiles), and whether the maps that place them are made: the
    // tile map (--tilemap), the attribute map (--attrmap). A picture's, not
    // frames' or a font's.
    TTileMatch TileMatch = TTileMatch::None;
    bool TileMap = false, TileAttributes = false;
    // Threads that may share one picture's rows (ConvertPictureFile): a big
    // picture read from a file is cut into parts converted side by side,
    // unless its method carries errors from row to row. Its bytes do not
    // depend on it.
    int Threads = 1;
};

// The request's layout options with the request's level count. Bit planes
// are for 2 and 4 levels: past them the rows hold packed pixels.
inline TLayout RequestedLayout(const TConversionRequest& request) {
    TLayout layout = request.Layout;
    layout.Levels = request.Levels.Count;
    if (layout.Levels > 4 && layout.Arrangement == TArrangement::Rows) layout.Arrangement = TArrangement::Packed;
    return layout;
}

// The layout of the bytes the request's output holds: the requested one, or
// the output format's own rows (XBM, PBM).
inline TLayout OutputLayout(const TConversionRequest& request) {
    return FormatLayout(request.Format, RequestedLayout(request));
}

}  // namespace granulon
