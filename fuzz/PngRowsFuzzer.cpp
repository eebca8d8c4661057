// granulon-bin's PNG reader under libFuzzer, from memory and as a stream.
// An opaque picture of 8 bits or fewer that it reads must also be what
// libspng decodes whole at 8-bit RGB: the reader's own palette lookup and
// its placing of interlaced passes are checked against libspng's.
#include <spng.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "PictureReaders.h"
#include "ReadEveryRow.h"

namespace {

// libspng's picture as blue-green-red rows with the accepted marker, or
// nothing when the picture has transparency or 16-bit samples, or libspng
// refuses it.
std::vector<std::uint8_t> WholeOpaque(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), &spng_ctx_free);
    spng_ihdr ihdr{};
    spng_trns trns{};
    std::size_t bytes = 0;
    if (!ctx || spng_set_png_buffer(ctx.get(), data, size) != SPNG_OK || spng_get_ihdr(ctx.get(), &ihdr) != SPNG_OK ||
        ihdr.bit_depth > 8 || ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
        ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA || spng_get_trns(ctx.get(), &trns) != SPNG_ECHUNKAVAIL ||
        spng_decoded_image_size(ctx.get(), SPNG_FMT_RGB8, &bytes) != SPNG_OK)
        return {};
    std::vector<std::uint8_t> picture(bytes);
    if (spng_decode_image(ctx.get(), picture.data(), picture.size(), SPNG_FMT_RGB8, 0) != SPNG_OK) return {};
    for (std::size_t i = 0; i + 2 < picture.size(); i += 3) std::swap(picture[i], picture[i + 2]);
    picture.push_back(1);
    return picture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> ours =
        granulon::ReadEveryRowBothWays([](std::unique_ptr<granulon::TByteSource> source,
                                          std::int64_t most) { return granulon::OpenPngRows(std::move(source), most); },
                                       {data, size});
    if (ours.empty()) return 0;
    const std::vector<std::uint8_t> theirs = WholeOpaque(data, size);
    if (!theirs.empty() && theirs != ours) std::abort();
    return 0;
}
