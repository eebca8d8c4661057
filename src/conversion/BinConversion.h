#pragma once
// One picture file to the bytes of its output, the way the program's Convert
// and Make BIN File commands do it when nothing else is asked: load, reduce
// to 24-bit gray levels, pack the planes. granulon-bin also asks for
// dithering, other byte layouts and other output formats, and reads PNG,
// netpbm, JPEG, GIF and WebP pictures; all of it goes the same one way, row
// by row.
// No user interface here, so the program and granulon-bin share it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "BmpDecoder.h"  // kMaxGraphicFileBytes
#include "ByteSource.h"
#include "ConversionSettings.h"
#include "Dithering.h"
#include "Frames.h"
#include "Geometry.h"
#include "LargeMemory.h"
#include "Layout.h"
#include "OutputFormats.h"
#include "PictureRows.h"
#include "ReaderTable.h"

namespace granulon {

// The name that stands for standard input: its content, not an extension,
// tells the kind of picture (the signatures of the reader table).
inline constexpr const char* kStandardInputName = "-";

// --sheet: the size of the cells a picture is cut into.
struct TSheetCell {
    int Width = 0, Height = 0;
};

struct TConversionRequest {
    TGeometry Geometry;                     // crop, turn and resize, before the reduction
    TConversionSettings Settings;           // mode and thresholds: the one place the mode is kept
    TGrayRule Gray = TGrayRule::Mean;       // the gray that the thresholds compare
    DitherMethod Dither = DitherMethod::None;
    TLayout Layout;                         // the layout options; its FourShades is not read (RequestedLayout)
    TOutputFormat Format = TOutputFormat::Bin;
    // For the C header and XBM formats: the array's name, the source and the
    // options named in the file. The size is the picture's.
    TOutputDescription Description;
    bool KeepGray = false;                  // keep the reduced picture (a preview)
    TReadOptions Read;                      // what the reader is asked (--no-orient)
    // For frames (ConvertPictureFrames): each picture cut into cells first,
    // and each frame packed.
    std::optional<TSheetCell> Sheet;
    TCompression Compression = TCompression::None;
    // Threads that may share one picture's rows (ConvertPictureFile): a big
    // picture read from a file is cut into parts converted side by side,
    // unless its method carries errors from row to row. Its bytes do not
    // depend on it.
    int Threads = 1;
};

// The request's layout options with the request's mode.
TLayout RequestedLayout(const TConversionRequest& request);

struct TBinConversion {
    int Width = 0, Height = 0;            // the picture's size after the geometry; 0 x 0 for a picture without pixels (icon, metafile)
    const char* SizeRefusal = nullptr;    // why the layout refuses this size; nullptr: accepted
    PixelBytes File;                      // the output file's bytes; empty when refused
    // The reduced (or dithered) picture as gray levels, one byte a pixel,
    // rows top to bottom, when asked for: also when the size is refused.
    // On fresh pages, touched only as the rows come.
    PixelBytes Gray;
};

// One input's frames (--frames), in its layout, packed when asked.
struct TFramesConversion {
    TFrameSet Frames;                     // of 0 x 0 pixels for a picture without pixels
    const char* SizeRefusal = nullptr;    // why the layout refuses the frames' size; then no frame is kept
    std::vector<std::uint8_t> Gray;       // when asked, every frame's reduced picture one after another
};

// Reduces the bitmap in place; any pixel format becomes 24 bits first.
void ReduceBitmap(TBitmap& bitmap, const TConversionSettings& settings);
// Makes `reduced` the reduced copy of `source` at 24 bits, the program's
// Convert. The copy keeps reduced's pixel memory when the sizes allow, so
// converting the same picture again touches no fresh memory.
void ReduceBitmap(const TBitmap& source, TBitmap& reduced, const TConversionSettings& settings);

// Which reader takes the file, by its extension in any case: .bmp, .png,
// .pbm/.pgm/.ppm/.pnm, .jpg/.jpeg/.jpe/.jfif, .gif, .webp, or the loader's
// other kinds (.ico, .wmf, .emf), which convert as empty pictures once the
// loader has checked them (ReaderTable.h). Any other extension raises the
// loader's EInvalidGraphic.
//
// Reads fileName (or standard input for kStandardInputName) one row at a
// time into the request's layout, raising the readers' exceptions: only the
// output (and the gray picture, when kept) has the size of the picture. A
// size the layout refuses does not raise: the gray picture stays available
// for a preview.
TBinConversion ConvertPictureFile(const std::string& fileName, const TConversionRequest& request);

// The picture's rows as the conversions read them (the reader chosen the
// same way), before any geometry; nothing for a picture of the loader's
// other kinds, which convert as empty pictures once checked.
std::unique_ptr<TPictureRows> OpenPictureRows(const std::string& fileName, const TReadOptions& options);

// Every frame of the file as its own picture, in order, converted as
// ConvertPictureFile converts a picture: each frame of an animated GIF (as
// browsers composite it) or WebP, a still picture as one frame; with a
// sheet, each of these cut into cells left to right, top to bottom (a size
// that is no whole number of cells raises Exception naming both). The
// frames are marked animated when the file holds more than one. Holds the
// reader's state (a GIF's canvas, a WebP file), one frame's bytes, one row
// of cells, and what is kept: the frames' bytes and, when asked, grays.
//
// Bounded: at most kMaxFrames frames (cells included), and frames that show
// at most kMaxFramePixels of the reader's canvas in all; the memory held,
// the frames kept included, within the budget (MemoryBudget.h), else
// EOutOfResources.
inline constexpr std::uint64_t kMaxFramePixels = std::uint64_t{4} * kMaxBitmapPixels;
TFramesConversion ConvertPictureFrames(const std::string& fileName, const TConversionRequest& request);

// A file by name, or standard input ("-"), which is read no further than a
// file would be: kMaxGraphicFileBytes for a picture, or `limit` when the
// caller knows how much it needs.
std::unique_ptr<TByteSource> OpenSource(const std::string& fileName, std::uint64_t limit = kMaxGraphicFileBytes);
// Every byte of the source; raises EReadError when fewer come than it holds.
std::vector<std::uint8_t> ReadAll(TByteSource& source);

// Why the layout refuses a width x height picture, naming the side and its
// size ("width 97 is not a multiple of 8"); empty when it takes it.
std::string SizeRefusalText(const TLayout& layout, int width, int height);

// Why bytes are not a .bin of frames of frameBytes each, in the program's
// words; empty for none.
std::string FramesRefusalText(const TFramesRefusal& refusal, std::size_t frameBytes);

// Raises EOutOfResources when `count` frames of width x height side by
// side (FramesSideBySide) would make a picture beyond the limits of a side
// and of pixels that every picture the program reads or writes keeps.
void CheckFrameSheet(std::size_t count, int width, int height);

// The bytes of a file that holds a width x height picture in `layout`
// (--decode), read back as gray levels, one byte a pixel, rows top to
// bottom. Raises Exception for a size the layout refuses and for a file
// that does not hold exactly the layout's bytes for that size.
std::vector<std::uint8_t> DecodeLayoutFile(const std::string& fileName, const TLayout& layout, int width,
                                           int height);
// The same for a .bin of frames (Frames.h): every frame's gray levels, one
// frame after another; `count` is set to the number of frames the file
// holds (from its size, or from its first offset when packed).
std::vector<std::uint8_t> DecodeFramesFile(const std::string& fileName, const TLayout& layout, int width, int height,
                                           TCompression compression, std::size_t& count);

}  // namespace granulon
