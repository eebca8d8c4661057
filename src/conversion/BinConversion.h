#pragma once
// One picture file to the bytes of its output, the way the program's Convert
// and Make BIN File commands do it when nothing else is asked: load, reduce
// to 24-bit gray levels, pack the planes. granulon-bin also asks for
// dithering, other byte layouts and other output formats, and reads PNG and
// netpbm pictures; all of it goes the same one way, row by row.
// No user interface here, so the program and granulon-bin share it.
#include <cstdint>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "ConversionSettings.h"
#include "Dithering.h"
#include "Layout.h"
#include "OutputFormats.h"

namespace granulon {

// The name that stands for standard input: its content, not an extension,
// tells the kind of picture ("BM" a bitmap, the PNG signature, "P1".."P6").
inline constexpr const char* kStandardInputName = "-";

struct TConversionRequest {
    TConversionSettings Settings;           // mode and thresholds: the one place the mode is kept
    DitherMethod Dither = DitherMethod::None;
    TLayout Layout;                         // the layout options; its FourShades is not read (RequestedLayout)
    TOutputFormat Format = TOutputFormat::Bin;
    // For the C header and XBM formats: the array's name, the source and the
    // options named in the file. The size is the picture's.
    TOutputDescription Description;
    bool KeepGray = false;                  // keep the reduced picture (a preview)
};

// The request's layout options with the request's mode.
TLayout RequestedLayout(const TConversionRequest& request);

struct TBinConversion {
    int Width = 0, Height = 0;            // the picture's size; 0 x 0 for a picture without pixels (icon, metafile)
    const char* SizeRefusal = nullptr;    // why the layout refuses this size; nullptr: accepted
    std::vector<std::uint8_t> File;       // the output file's bytes; empty when refused
    // The reduced (or dithered) picture as gray levels, one byte a pixel,
    // rows top to bottom, when asked for: also when the size is refused.
    std::vector<std::uint8_t> Gray;
};

// Reduces the bitmap in place; any pixel format becomes 24 bits first.
void ReduceBitmap(TBitmap& bitmap, const TConversionSettings& settings);
// Makes `reduced` the reduced copy of `source` at 24 bits, the program's
// Convert. The copy keeps reduced's pixel memory when the sizes allow, so
// converting the same picture again touches no fresh memory.
void ReduceBitmap(const TBitmap& source, TBitmap& reduced, const TConversionSettings& settings);

// Which reader takes the file, by its extension in any case: .bmp, .png,
// .pbm/.pgm/.ppm/.pnm, or the loader's other kinds (.ico, .wmf, .emf),
// which convert as empty pictures once the loader has checked them. Any
// other extension raises the loader's EInvalidGraphic.
//
// Reads fileName (or standard input for kStandardInputName) one row at a
// time into the request's layout, raising the readers' exceptions: only the
// output (and the gray picture, when kept) has the size of the picture. A
// size the layout refuses does not raise: the gray picture stays available
// for a preview.
TBinConversion ConvertPictureFile(const std::string& fileName, const TConversionRequest& request);

// Why the layout refuses a width x height picture, naming the side and its
// size ("width 97 is not a multiple of 8"); empty when it takes it.
std::string SizeRefusalText(const TLayout& layout, int width, int height);

// The bytes of a file that holds a width x height picture in `layout`
// (--decode), read back as gray levels, one byte a pixel, rows top to
// bottom. Raises Exception for a size the layout refuses and for a file
// that does not hold exactly the layout's bytes for that size.
std::vector<std::uint8_t> DecodeLayoutFile(const std::string& fileName, const TLayout& layout, int width,
                                           int height);

}  // namespace granulon
