/*
 * Holds a picture as one block of rows, stride_ bytes apart, in an indexed or direct pixel format,
 * and resizes, copies and converts it. Size changes go through Reallocate, copies through Assign
 * and conversions through AssignAs; each gets its new memory before it touches the fields, so a
 * failed allocation leaves the bitmap as it was. Width, height, format, stride and block describe
 * each other and must change together, because ScanLine and PixelColor compute addresses from them
 * unchecked.
 */
#include "Bitmap.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "CheckedSize.h"
#include "Exceptions.h"

namespace granulon {

// A value that matches no case counts as 24 bits.
int BitsPerPixel(TPixelFormat format) {
    switch (format) {
        case TPixelFormat::pf1bit: return 1;
        case TPixelFormat::pf4bit: return 4;
        case TPixelFormat::pf8bit: return 8;
        case TPixelFormat::pf24bit: return 24;
        case TPixelFormat::pf32bit: return 32;
    }
    return 24;
}

// The result of DibStride is dereferenced unchecked, so callers must pass a checked width:
// Reallocate runs CheckSize first, and AssignAs passes the width of an existing bitmap.
std::size_t TBitmap::StrideFor(int width, TPixelFormat format) {
    // Sides are within the limits here, so the checked stride always exists.
    return static_cast<std::size_t>(
        *DibStride(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(BitsPerPixel(format))));
}

static void CheckSize(int width, int height) {
    if (!PictureSizeAllowed(width, height)) ThrowPictureTooLarge(width, height);
}

// Pixels survive only when the format stays the same; otherwise the new block is left zeroed.
// Added rows are zero as well, and palette_ is not touched.
void TBitmap::Reallocate(int width, int height, TPixelFormat format) {
    CheckSize(width, height);
    const std::size_t stride = StrideFor(width, format);
    PixelBytes bits;
    try {
        bits.resize(stride * static_cast<std::size_t>(height));  // a fresh block: all zero
    } catch (const std::bad_alloc&) {
        throw EOutOfResources(Message("not enough memory for a picture of %s x %s pixels", width, height));
    }
    // Keep the common area, byte-wise per row (same format, so same layout).
    if (format == format_) {
        // The smaller stride bounds the copy, so neither the old row nor the new one is overrun.
        const std::size_t rowBytes = std::min(stride, stride_);
        const int rows = std::min(height, height_);
        for (int y = 0; y < rows; ++y)
            std::memcpy(bits.data() + stride * static_cast<std::size_t>(y),
                        bits_.data() + stride_ * static_cast<std::size_t>(y), rowBytes);
    }
    width_ = width;
    height_ = height;
    format_ = format;
    stride_ = stride;
    bits_ = std::move(bits);
}

void TBitmap::SetWidth(int width) {
    if (width != width_) Reallocate(width, height_, format_);
}

void TBitmap::SetHeight(int height) {
    if (height != height_) Reallocate(width_, height, format_);
}

void TBitmap::SetSize(int width, int height) {
    // One call for both sides, so the pixels are copied once and no in-between size is checked or
    // allocated.
    if (width != width_ || height != height_) Reallocate(width, height, format_);
}

// y must lie in 0 to height_ - 1. The pointer is stale once a resize or conversion replaces the
// block.
std::uint8_t* TBitmap::ScanLine(int y) { return bits_.data() + stride_ * static_cast<std::size_t>(y); }

const std::uint8_t* TBitmap::ScanLine(int y) const { return bits_.data() + stride_ * static_cast<std::size_t>(y); }

TRGBQuad TBitmap::PixelColor(int x, int y) const {
    const std::uint8_t* row = ScanLine(y);
    // Pixels may hold an index beyond the palette's end; those read as an all-zero colour.
    auto paletteEntry = [this](unsigned index) { return index < palette_.size() ? palette_[index] : TRGBQuad{}; };
    switch (format_) {
        // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
        case TPixelFormat::pf1bit: return paletteEntry((row[x >> 3] >> (7 - (x & 7))) & 1u);
        // Even x is the high half of the byte, odd x the low half: x = 5 reads the low half of
        // byte 2.
        case TPixelFormat::pf4bit: return paletteEntry((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xFu);
        case TPixelFormat::pf8bit: return paletteEntry(row[x]);
        case TPixelFormat::pf24bit: {
            const std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
            return {p[0], p[1], p[2], 0};
        }
        case TPixelFormat::pf32bit: {
            const std::uint8_t* p = row + 4 * static_cast<std::size_t>(x);
            return {p[0], p[1], p[2], p[3]};
        }
    }
    return {};
}

// A direct target converts the pixels, whereas an indexed one only gets zeroed storage, and only
// if the bitmap is empty or already indexed.
void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format == format_) return;
    const bool direct = format == TPixelFormat::pf24bit || format == TPixelFormat::pf32bit;
    if (!direct) {
        // Indexed targets are only used while building a picture: reshape the
        // storage; the caller fills pixels and palette.
        if (!Empty() && BitsPerPixel(format_) > 8)
            throw EInvalidGraphic(Tr("conversion to an indexed pixel format is not supported"));
        Reallocate(width_, height_, format);
        return;
    }
    // Built apart because the conversion reads this bitmap's pixels while it writes the new ones;
    // a throw leaves them intact.
    TBitmap converted;
    converted.AssignAs(*this, format);
    *this = std::move(converted);
}

// Memory of exactly `bytes` bytes: the bitmap's own when it has that size,
// a fresh block otherwise. Nothing changes when the allocation fails.
static void ProvideBytes(PixelBytes& bits, std::size_t bytes) {
    // The old contents stay in reused memory, so callers must overwrite every byte, padding
    // included.
    if (bits.size() == bytes) return;
    PixelBytes fresh;
    try {
        fresh.resize(bytes);
    } catch (const std::bad_alloc&) {
        throw EOutOfResources(Tr("not enough memory to copy the picture"));
    }
    bits = std::move(fresh);
}

void TBitmap::Assign(const TBitmap& source) {
    if (&source == this) return;
    // Allocate everything before changing anything, so a failed copy leaves
    // this bitmap as it was.
    std::vector<TRGBQuad> palette;
    try {
        palette = source.palette_;
    } catch (const std::bad_alloc&) {
        throw EOutOfResources(Tr("not enough memory to copy the picture"));
    }
    // The last step that can fail; the sizes now match, so the copy below fills the block exactly.
    ProvideBytes(bits_, source.bits_.size());
    std::copy(source.bits_.begin(), source.bits_.end(), bits_.begin());
    width_ = source.width_;
    height_ = source.height_;
    format_ = source.format_;
    stride_ = source.stride_;
    palette_ = std::move(palette);
}

void TBitmap::AssignAs(const TBitmap& source, TPixelFormat format) {
    // SetPixelFormat converts through a second bitmap, as writing in place would destroy pixels
    // still to be read. Its inner call has a different source, so the two do not recurse
    // endlessly.
    if (&source == this) return SetPixelFormat(format);
    if (format == source.format_) return Assign(source);
    // Refused before anything changes; an indexed target is possible only as a plain copy of the
    // same format.
    if (format != TPixelFormat::pf24bit && format != TPixelFormat::pf32bit)
        throw EInvalidGraphic(Tr("conversion to an indexed pixel format is not supported"));
    const std::size_t stride = StrideFor(source.width_, format);
    ProvideBytes(bits_, stride * static_cast<std::size_t>(source.height_));
    width_ = source.width_;
    height_ = source.height_;
    format_ = format;
    stride_ = stride;
    palette_.clear();
    const int bytes = format == TPixelFormat::pf24bit ? 3 : 4;
    // 8-bit pictures, the common indexed kind, look their colours up at once.
    TRGBQuad colours[256] = {};
    // Entries past the palette's end stay zero, as in PixelColor, and with 256 of them any byte is
    // a valid index.
    if (source.format_ == TPixelFormat::pf8bit)
        std::copy_n(source.palette_.begin(), std::min<std::size_t>(source.palette_.size(), 256), colours);
    for (int y = 0; y < height_; ++y) {
        std::uint8_t* out = ScanLine(y);
        const std::uint8_t* in = source.ScanLine(y);
        for (int x = 0; x < width_; ++x, out += bytes) {
            const TRGBQuad c = source.format_ == TPixelFormat::pf8bit ? colours[in[x]] : source.PixelColor(x, y);
            out[0] = c.Blue;
            out[1] = c.Green;
            out[2] = c.Red;
            // A 32-bit source with a 32-bit target went to Assign above, so no stored fourth byte
            // is lost here.
            if (bytes == 4) out[3] = 0;
        }
        // Kept memory still holds the previous picture's bytes in the padding.
        std::fill(out, ScanLine(y) + stride_, std::uint8_t{0});
    }
}

}  // namespace granulon
