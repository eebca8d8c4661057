#pragma once
// TBitmap: a device-independent picture with row access.
//
// Rows are stored top-down, each padded to a multiple of 4 bytes like a DIB,
// so ScanLine(y) for y = 0 is the top row and row y + 1 does not necessarily
// start right after the last pixel of row y. The 24-bit layout is three bytes
// per pixel in blue, green, red order (QImage::Format_BGR888 can wrap it
// without a copy).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "LargeMemory.h"

namespace granulon {

enum class TPixelFormat { pf1bit, pf4bit, pf8bit, pf24bit, pf32bit };

struct TRGBQuad {
    std::uint8_t Blue = 0, Green = 0, Red = 0, Reserved = 0;
    friend bool operator==(const TRGBQuad&, const TRGBQuad&) = default;
};

// Pictures beyond these bounds are refused before anything is allocated.
// 65535 is the widest side any image tool commonly writes, and 2^28 pixels
// (16384 x 16384, 768 MiB at 24 bits) is far beyond the displays this program
// prepares pictures for, while leaving room for the copies the program makes.
inline constexpr std::int64_t kMaxBitmapSide = 65535;
inline constexpr std::int64_t kMaxBitmapPixels = std::int64_t{1} << 28;

int BitsPerPixel(TPixelFormat format);

class TBitmap {
public:
    TBitmap() = default;

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }
    TPixelFormat PixelFormat() const { return format_; }

    // Resizing keeps the pixels of the common area; new pixels are zero.
    // Raise EOutOfResources beyond the limits above or when memory runs out.
    void SetWidth(int width);
    void SetHeight(int height);
    void SetSize(int width, int height);

    // Converting keeps the picture's appearance. Indexed formats are only
    // reached from an indexed format with a palette already in place (the
    // loader sets the palette first); every format converts to 24 or 32 bits.
    void SetPixelFormat(TPixelFormat format);

    // The palette of an indexed picture (1, 4 or 8 bits per pixel).
    const std::vector<TRGBQuad>& Palette() const { return palette_; }
    void SetPalette(std::vector<TRGBQuad> palette) { palette_ = std::move(palette); }

    // Row y, 0 being the top row. Valid until the size or format changes.
    std::uint8_t* ScanLine(int y);
    const std::uint8_t* ScanLine(int y) const;
    std::size_t BytesPerLine() const { return stride_; }

    // Copies size, format, palette and pixels; the copies are independent.
    // Pixel memory of the right size is kept and written over: on some
    // systems first touching fresh pages costs more than the copy itself.
    void Assign(const TBitmap& source);
    // Assign followed by SetPixelFormat(format), in one pass and without the
    // intermediate copy, keeping pixel memory as Assign does. The format is
    // the source's or a direct one (24 or 32 bits).
    void AssignAs(const TBitmap& source, TPixelFormat format);

    // The colour of pixel (x, y) whatever the format, for tests and conversion.
    TRGBQuad PixelColor(int x, int y) const;

    static std::size_t StrideFor(int width, TPixelFormat format);

private:
    void Reallocate(int width, int height, TPixelFormat format);

    int width_ = 0;
    int height_ = 0;
    TPixelFormat format_ = TPixelFormat::pf24bit;  // a new bitmap is 24-bit and empty
    std::size_t stride_ = 0;
    PixelBytes bits_;
    std::vector<TRGBQuad> palette_;
};

}  // namespace granulon
