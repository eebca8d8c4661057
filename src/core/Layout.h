#pragma once
// The byte layouts a display takes, each a pure function from a reduced
// picture's colour numbers to bytes, and its inverse.
//
// Colour numbers: white 0 ... black levels - 1; in four shades white 0, gray
// 192 1, gray 128 2, black 3; in black and white, white 0 and black 1. A
// layout with planes (2 and 4 levels) keeps each number's low bit in the
// first plane and its high bit in the second.
//
//   Rows    rows top to bottom, 8 pixels a byte left to right. With nothing
//           else asked (TLayout{levels}) this is the BIN file, the one
//           the program's Make BIN File writes too: one plane in black and
//           white, two one after the other in four shades, no header.
//           2 and 4 levels only.
//   Pages   8 vertically adjacent pixels of one column a byte; pages of 8
//           rows from the top, each Width bytes, columns left to right (the
//           memory order of SSD1306-type controllers). 2 and 4 levels.
//   Packed  one plane of pixels of PackedBits(levels) bits, 8, 4, 2 or 1 a
//           byte (at 2 levels the same bytes as Rows).
//   Tiles   8 x 8 tiles left to right, then top to bottom; a tile is its 8
//           rows, each one byte of each plane in turn (the low bits, then
//           the high bits): the Game Boy's 2-bit tiles, 16 bytes a tile, or
//           8 bytes a tile in black and white. 2 and 4 levels.
//
// Bit order: which end of a byte the first pixel (leftmost, or topmost for
// pages) takes. Natural is bit 7 for rows, packed and tiles, bit 0 for pages.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "RowPicture.h"

namespace granulon {

enum class TArrangement { Rows, Pages, Packed, Tiles };
enum class TBitOrder { Natural, MsbFirst, LsbFirst };

struct TLayout {
    int Levels = 2;  // 2, 4, 16 or 256
    TArrangement Arrangement = TArrangement::Rows;
    TBitOrder BitOrder = TBitOrder::Natural;
    bool Invert = false;  // colour c becomes (levels - 1) - c
    // Any size, padded with 0 bits to whole bytes: rows of any width end on a
    // whole byte (XBM, PBM, LVGL; packed pixels too), pages take any height,
    // the last page's missing rows padding (MicroPython's framebuf).
    bool PadRows = false;
    bool PadOnes = false;  // padding bits 1 instead, whatever Invert (a panel where a set bit is white)
    friend bool operator==(const TLayout&, const TLayout&) = default;
};

// Whether the arrangement takes this many levels: packed pixels take 2, 4,
// 16 and 256; rows, pages and tiles hold bit planes, one or two.
bool ArrangementTakesLevels(TArrangement arrangement, int levels);

// Whether the first pixel of a byte sits in bit 0 (bits 1-0 when packed).
bool FirstPixelInLowBit(const TLayout& layout);

// What a layout refuses of a picture's size: the sides that are not a
// multiple of what it packs together (a byte of 8 or 4 pixels, a page of 8
// rows, a tile of 8 x 8). Each front end words it.
struct TSizeRefusal {
    bool Width = false, Height = false;  // the sides refused
    int PictureWidth = 0, PictureHeight = 0;
    int Multiple = 8;  // what a refused side must be a multiple of
    // The size padded to what the layout takes.
    int PaddedWidth() const { return Width ? (PictureWidth + Multiple - 1) / Multiple * Multiple : PictureWidth; }
    int PaddedHeight() const { return Height ? (PictureHeight + Multiple - 1) / Multiple * Multiple : PictureHeight; }
    friend bool operator==(const TSizeRefusal&, const TSizeRefusal&) = default;
};

// Why the layout refuses a picture of this size; nullopt when it takes it.
// Rows, pages and tiles need 2 or 4 levels; that is the caller's check (a
// usage error), as are sizes beyond the picture limits.
std::optional<TSizeRefusal> LayoutSizeRefusal(const TLayout& layout, int width, int height);

// Bytes of the whole output, for an accepted size.
std::size_t LayoutSize(const TLayout& layout, int width, int height);

// Bytes of one tile of the tiles arrangement: 8 rows of one byte a plane.
std::size_t TileBytes(const TLayout& layout);

// Packs a reduced picture row by row, top to bottom, into `out`
// (LayoutSize bytes, allocated by the caller, not necessarily cleared), so a
// converter that reads and reduces one row at a time never holds the
// picture. Only the blue byte of each pixel is read: a value that is not one
// of the gray levels packs as ColourOfGray says. Pages and tiles are written when their
// eighth row arrives.
// A packer whose first row is `firstRow` (a multiple of 8) packs the rows
// from there on into the same `out`, so that packers on several threads
// share one picture's rows between them.
class TLayoutPacker {
public:
    TLayoutPacker(const TLayout& layout, int width, int height, std::span<std::uint8_t> out, int firstRow = 0);
    void PackRow(const std::uint8_t* bgr);

private:
    void FinishRowBits(std::uint8_t* bits, int width) const;
    void WritePage(int page);
    void WriteTiles(int tileRow);
    void WritePacked(std::uint8_t* out, int width) const;
    void PackWide(const std::uint8_t* bgr, int y);  // 16 and 256 levels

    TLayout layout_;
    int width_, height_;
    int y_ = 0;
    std::size_t rowBytes_;  // one plane's bytes for one row, last byte padded
    std::size_t planeSize_;
    std::span<std::uint8_t> out_;
    std::vector<std::uint8_t> scratch_;        // pages, tiles: 8 rows of each plane; packed: one row of each
    std::array<std::uint8_t, 256> colours_{};  // 16 and 256 levels: each gray's colour number, inverted if asked
};

template <RowPicture P>
void EncodeLayout(P& picture, const TLayout& layout, std::span<std::uint8_t> out) {
    TLayoutPacker packer(layout, picture.Width(), picture.Height(), out);
    for (int y = 0; y < picture.Height(); ++y) packer.PackRow(picture.ScanLine(y));
}

template <RowPicture P>
std::vector<std::uint8_t> EncodeLayout(P& picture, const TLayout& layout) {
    std::vector<std::uint8_t> out(LayoutSize(layout, picture.Width(), picture.Height()));
    EncodeLayout(picture, layout, std::span<std::uint8_t>(out));
    return out;
}

// The gray shown for colour number `colour` of `levels` (white 0 ... black
// levels - 1): 255, 0 in black and white; 255, 192, 128, 0 in four shades;
// evenly spaced at 16 levels (17 a step) and the gray itself at 256.
std::uint8_t GrayOfColour(unsigned colour, int levels);

// The colour number of each gray that a reduction to `levels` writes; any
// other gray counts as white (0), but at 16 levels, where a gray takes the
// level of its high four bits (17 k holds k in both).
std::array<std::uint8_t, 256> ColourOfGray(int levels);

// Bits a pixel takes in packed pixels: 1, 2, 4 or 8.
int PackedBits(int levels);

// The picture that `bytes` hold under the layout, as gray levels, one byte
// a pixel, rows top to bottom. `bytes` must be exactly LayoutSize bytes of an
// accepted size (the caller reports a mismatch); else std::invalid_argument.
std::vector<std::uint8_t> DecodeLayout(const TLayout& layout, int width, int height,
                                       std::span<const std::uint8_t> bytes);

}  // namespace granulon
