#include "GrayPictureWriter.h"

#include <spng.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "Bitmap.h"
#include "BmpWriter.h"
#include "Exceptions.h"
#include "Picture.h"

namespace granulon {

namespace {

std::vector<std::uint8_t> Png(int width, int height, std::span<const std::uint8_t> gray) {
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), &spng_ctx_free);
    if (!ctx) throw std::bad_alloc();
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(width);
    ihdr.height = static_cast<std::uint32_t>(height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_GRAYSCALE;
    int rc = spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    if (rc == SPNG_OK) rc = spng_set_ihdr(ctx.get(), &ihdr);
    if (rc == SPNG_OK) rc = spng_encode_image(ctx.get(), gray.data(), gray.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    std::size_t size = 0;
    void* buffer = rc == SPNG_OK ? spng_get_png_buffer(ctx.get(), &size, &rc) : nullptr;
    if (rc != SPNG_OK || !buffer)
        throw EOutOfResources(std::string("cannot write the PNG picture: ") + spng_strerror(rc));
    // The buffer is the caller's to free, with the allocator libspng used.
    std::unique_ptr<void, decltype(&std::free)> owned(buffer, &std::free);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    return {bytes, bytes + size};
}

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
        for (int x = 0; x < width; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = in[x];
    }
    return EncodeBitmap24(bitmap);
}

}  // namespace

std::uint64_t GrayPictureMemory(TGrayPictureFormat format, int width, int height) {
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
    if (width < 0 || height < 0 ||
        gray.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        throw std::invalid_argument("the gray levels do not match the size");
    switch (format) {
        case TGrayPictureFormat::Png: return Png(width, height, gray);
        case TGrayPictureFormat::Pgm: return Pgm(width, height, gray);
        case TGrayPictureFormat::Bmp: return Bmp(width, height, gray);
    }
    return {};
}

}  // namespace granulon
