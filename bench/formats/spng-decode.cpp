// Decodes a PNG with libspng alone, row by row, and throws the rows away:
// the floor for granulon-bin on a PNG in compare-png.sh. Not installed.
#include <spng.h>

#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PICTURE.png\n", argv[0]);
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "rb");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), &spng_ctx_free);
    spng_set_png_file(ctx.get(), file);
    spng_ihdr ihdr{};
    int rc = spng_get_ihdr(ctx.get(), &ihdr);
    std::vector<unsigned char> row(4 * static_cast<std::size_t>(ihdr.width));
    if (rc == SPNG_OK) rc = spng_decode_image(ctx.get(), nullptr, 0, SPNG_FMT_RGB8, SPNG_DECODE_PROGRESSIVE);
    while (rc == SPNG_OK) rc = spng_decode_row(ctx.get(), row.data(), row.size());
    std::fclose(file);
    if (rc != SPNG_EOI) {
        std::fprintf(stderr, "%s: %s\n", argv[1], spng_strerror(rc));
        return 1;
    }
    return 0;
}
