/*
 * Turns one byte a pixel of gray into a whole PNG, PGM or BMP file in memory. EncodeGrayPicture
 * checks the size against the data once and hands both to the encoder of the chosen format, which
 * relies on that check for its row arithmetic. The PNG path first scans the pixels for the
 * smallest depth that loses nothing, packs the rows to it and passes them to libspng.
 * GrayPictureMemory has to keep pace with the copies these encoders make.
 */
#include "GrayPictureWriter.h"

#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "Bitmap.h"
#include "BmpWriter.h"
#include "ConversionSettings.h"
#include "Exceptions.h"
#include "LibraryTexts.h"
#include "Picture.h"

namespace granulon {

namespace {

// A reduced picture holds at most the four grays of the levels, so it is
// written with as few bits a pixel as hold it exactly: black and white as
// 1-bit gray, four shades as 2-bit indices into a palette of the four grays
// in colour-number order (an index is the pixel's colour in a .bin), any
// other picture as 8-bit gray. Packed pixels and run-length deflate without
// filters make the writer several times faster than zlib's default on these
// pictures and the files smaller.
enum class TPngPixels { OneBitGray, FourGrays, EightBitGray };

// The position here is both the index PackedRows writes and the palette entry Png fills, so the
// two agree as long as both read this array.
constexpr std::array<std::uint8_t, 4> kPaletteGrays = {gray::White, gray::Light, gray::Dark, gray::Black};

// Marks which of the 256 values occur, then picks the narrowest format from the marks. One value
// outside the four grays is enough for 8 bits.
TPngPixels PngPixelsFor(std::span<const std::uint8_t> gray) {
    std::array<bool, 256> used{};
    for (const std::uint8_t g : gray) used[g] = true;
    int others = 0, levels = 0;
    for (int g = 0; g < 256; ++g) {
        if (!used[static_cast<std::size_t>(g)]) continue;
        const bool level = std::find(kPaletteGrays.begin(), kPaletteGrays.end(), g) != kPaletteGrays.end();
        (level ? levels : others) += 1;
    }
    if (others > 0) return TPngPixels::EightBitGray;
    // A picture of one colour, black or white, or with no pixels also ends here; a single Light or
    // Dark pixel makes it two bits.
    if (!used[gray::Dark] && !used[gray::Light]) return TPngPixels::OneBitGray;
    return TPngPixels::FourGrays;
}

// The rows in PNG's own packing, first pixel in the high bits.
template <int kBits>
std::vector<std::uint8_t> PackedRows(int width, int height, std::span<const std::uint8_t> gray) {
    // Grays outside the palette, and Light and Dark at one bit, would silently become 0: call this
    // only with the depth PngPixelsFor chose.
    std::array<std::uint8_t, 256> value{};
    for (std::size_t i = 0; i < kPaletteGrays.size(); ++i)
        value[kPaletteGrays[i]] = static_cast<std::uint8_t>(kBits == 1 ? kPaletteGrays[i] == gray::White : i);
    constexpr std::size_t kPerByte = 8 / kBits;
    const std::size_t w = static_cast<std::size_t>(width);
    // Each row starts on a byte of its own, as PNG requires: 5 pixels of 2 bits take (5 + 3) / 4 =
    // 2 bytes. The vector starts zeroed, which the OR below and the padding bits depend on.
    const std::size_t rowBytes = (w + kPerByte - 1) / kPerByte;
    std::vector<std::uint8_t> packed(rowBytes * static_cast<std::size_t>(height));
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
        const std::uint8_t* in = gray.data() + y * w;
        std::uint8_t* out = packed.data() + y * rowBytes;
        // At 2 bits the shifts run 6, 4, 2, 0: White, Light, Dark, Black are 0, 1, 2, 3 and pack
        // to 00011011, or 27.
        for (std::size_t x = 0; x < w; ++x)
            out[x / kPerByte] =
                static_cast<std::uint8_t>(out[x / kPerByte] | value[in[x]] << (8 - kBits - kBits * (x % kPerByte)));
    }
    return packed;
}

std::vector<std::uint8_t> Png(int width, int height, std::span<const std::uint8_t> gray) {
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), &spng_ctx_free);
    if (!ctx) throw std::bad_alloc();
    const TPngPixels pixels = PngPixelsFor(gray);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(width);
    ihdr.height = static_cast<std::uint32_t>(height);
    ihdr.bit_depth = pixels == TPngPixels::OneBitGray ? 1 : pixels == TPngPixels::FourGrays ? 2 : 8;
    ihdr.color_type = pixels == TPngPixels::FourGrays ? SPNG_COLOR_TYPE_INDEXED : SPNG_COLOR_TYPE_GRAYSCALE;
    const std::vector<std::uint8_t> packed = pixels == TPngPixels::OneBitGray  ? PackedRows<1>(width, height, gray)
                                             : pixels == TPngPixels::FourGrays ? PackedRows<2>(width, height, gray)
                                                                               : std::vector<std::uint8_t>{};
    // Only a view: packed must live until the image is encoded. Eight-bit gray is passed on
    // without a copy.
    const std::span<const std::uint8_t> image = pixels == TPngPixels::EightBitGray ? gray : std::span(packed);
    // Each step runs only if those before it succeeded, so rc keeps the first error for the
    // message below.
    int rc = spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    if (rc == SPNG_OK) rc = spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING);
    if (rc == SPNG_OK) rc = spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 1);
    if (rc == SPNG_OK) rc = spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_STRATEGY, Z_RLE);
    if (rc == SPNG_OK) rc = spng_set_ihdr(ctx.get(), &ihdr);
    // An indexed PNG must have a palette; the gray types need none.
    if (rc == SPNG_OK && pixels == TPngPixels::FourGrays) {
        spng_plte plte{};
        plte.n_entries = kPaletteGrays.size();
        for (std::size_t i = 0; i < kPaletteGrays.size(); ++i)
            plte.entries[i].red = plte.entries[i].green = plte.entries[i].blue = kPaletteGrays[i];
        rc = spng_set_plte(ctx.get(), &plte);
    }
    if (rc == SPNG_OK)
        rc = spng_encode_image(ctx.get(), image.data(), image.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    std::size_t size = 0;
    void* buffer = rc == SPNG_OK ? spng_get_png_buffer(ctx.get(), &size, &rc) : nullptr;
    if (rc != SPNG_OK || !buffer)
        throw EOutOfResources(Message("cannot write the PNG picture: %s", SpngCause(rc, spng_strerror(rc))));
    // The buffer is the caller's to free, with the allocator libspng used.
    std::unique_ptr<void, decltype(&std::free)> owned(buffer, &std::free);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    return {bytes, bytes + size};
}

// A 3 x 2 picture gives an 11-byte header and 6 bytes of pixels, 17 in all.
std::vector<std::uint8_t> Pgm(int width, int height, std::span<const std::uint8_t> gray) {
    const std::string header = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<std::uint8_t> file(header.begin(), header.end());
    file.insert(file.end(), gray.begin(), gray.end());
    return file;
}

std::vector<std::uint8_t> Bmp(int width, int height, std::span<const std::uint8_t> gray) {
    TBitmap bitmap;
    bitmap.SetSize(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        const std::uint8_t* in = gray.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        // All three channels get the same value, so their order does not matter.
        for (int x = 0; x < width; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = in[x];
    }
    return EncodeBitmap24(bitmap);
}

}  // namespace

std::uint64_t GrayPictureMemory(TGrayPictureFormat format, int width, int height) {
    // Widened before multiplying: 50000 x 50000 does not fit a 32-bit int.
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    // A BMP file goes through a 24-bit bitmap; a PNG through libspng's buffer.
    return (format == TGrayPictureFormat::Bmp ? 6 : 3) * pixels + (1u << 16);
}

std::optional<TGrayPictureFormat> GrayPictureFormatOf(const std::string& fileName) {
    const std::string extension = LowerGraphicExtension(fileName);
    if (extension == "png") return TGrayPictureFormat::Png;
    if (extension == "pgm") return TGrayPictureFormat::Pgm;
    if (extension == "bmp") return TGrayPictureFormat::Bmp;
    return std::nullopt;
}

std::vector<std::uint8_t> EncodeGrayPicture(TGrayPictureFormat format, int width, int height,
                                            std::span<const std::uint8_t> gray) {
    // Negative sizes are refused before the casts: -1 x -1 would wrap to 1 and match a single
    // byte.
    if (width < 0 || height < 0 || gray.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        throw std::invalid_argument("the gray levels do not match the size");
    switch (format) {
        case TGrayPictureFormat::Png: return Png(width, height, gray);
        case TGrayPictureFormat::Pgm: return Pgm(width, height, gray);
        case TGrayPictureFormat::Bmp: return Bmp(width, height, gray);
    }
    return {};
}

}  // namespace granulon
