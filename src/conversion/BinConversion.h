#pragma once
// One picture file to the bytes of its output, the way the program's Convert
// and Make BIN File commands do it when nothing else is asked: load, reduce
// to 24-bit gray levels, pack the planes. granulon-bin also asks for
// dithering, other byte layouts and other output formats, and reads PNG,
// netpbm, JPEG, GIF and WebP pictures; all of it goes the same one way, row
// by row.
// No user interface here; the desktop program's whole-picture Convert is
// BitmapReduction.h, which needs none of the readers.
#include <cstdint>
#include <string>
#include <vector>

#include "ConversionRequest.h"
#include "LargeMemory.h"
#include "RowPipeline.h"

namespace granulon {

struct TBinConversion {
    int Width = 0,
        Height = 0;  // the picture's size after the geometry; 0 x 0 for a picture without pixels (icon, metafile)
    std::optional<TSizeRefusal> SizeRefusal;  // why the layout refuses this size; nullopt: accepted
    PixelBytes File;                          // the output file's bytes; empty when refused
    // The reduced (or dithered) picture as gray levels, one byte a pixel,
    // rows top to bottom, when asked for: also when the size is refused.
    // On fresh pages, touched only as the rows come.
    PixelBytes Gray;
    // How many frames the file holds (TPictureRows::FramesInFile): more
    // than 1 for an animation of which the first frame was converted.
    int Frames = 1;
    TGrayTally Tally;  // when the request asks (Tally)
    // When the request asks for them (TileMap, TileAttributes): each
    // place's tile as one byte, and its attribute byte (TileMaps.h).
    std::vector<std::uint8_t> TileMap, Attributes;
};

// Which reader takes the file: the reader table's, chosen by its extension
// or, on standard input, by its content (PictureSources.h).
//
// Reads fileName (or standard input for kStandardInputName) one row at a
// time into the request's layout, raising the readers' exceptions: only the
// output (and the gray picture, when kept) has the size of the picture. A
// size the layout refuses does not raise: the gray picture stays available
// for a preview. Tiles kept once are counted once the picture is packed: more
// than a tile map numbers raises when one is asked, nothing made.
TBinConversion ConvertPictureFile(const std::string& fileName, const TConversionRequest& request);

}  // namespace granulon
