// Decoding a large PNG through granulon-bin's reader (PngRows: libspng plus
// the byte source, the row conversion to blue-green-red) against libspng
// alone decoding the same file row by row. Pictures of about N and 10N
// pixels show how the cost grows. The files are written once into the
// working folder (png-bench-SIDE.png) and kept for later runs.
#include <benchmark/benchmark.h>
#include <spng.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ByteSource.h"
#include "PictureReaders.h"

namespace {

// A photograph-like mix of gradients and texture, so that the file
// compresses about as well as real pictures do.
std::string BenchPicture(int side) {
    const std::string name = "png-bench-" + std::to_string(side) + ".png";
    if (std::filesystem::exists(name)) return name;
    const std::string partial = name + ".partial";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + partial);
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), &spng_ctx_free);
    spng_set_png_file(ctx.get(), file);
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 3);
    spng_ihdr ihdr{};
    ihdr.width = ihdr.height = static_cast<std::uint32_t>(side);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(ctx.get(), &ihdr);
    int rc = spng_encode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    std::vector<std::uint8_t> row(3 * static_cast<std::size_t>(side));
    std::uint32_t seed = 1;
    for (int y = 0; y < side && rc == SPNG_OK; ++y) {
        for (int x = 0; x < side; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const unsigned noise = seed >> 29;
            row[3 * x] = static_cast<std::uint8_t>((x * 255 / side) + noise);
            row[3 * x + 1] = static_cast<std::uint8_t>((y * 255 / side) ^ (x >> 5));
            row[3 * x + 2] = static_cast<std::uint8_t>(((x + y) >> 4) + noise);
        }
        rc = spng_encode_row(ctx.get(), row.data(), row.size());
    }
    ctx.reset();
    std::fclose(file);
    if (rc != SPNG_EOI) throw std::runtime_error(std::string("encoding failed: ") + spng_strerror(rc));
    std::filesystem::rename(partial, name);
    return name;
}

void BM_SpngAlone(benchmark::State& state) {
    const std::string name = BenchPicture(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::FILE* file = std::fopen(name.c_str(), "rb");
        std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), &spng_ctx_free);
        spng_set_png_file(ctx.get(), file);
        spng_ihdr ihdr{};
        spng_get_ihdr(ctx.get(), &ihdr);
        std::vector<std::uint8_t> row(3 * static_cast<std::size_t>(ihdr.width));
        int rc = spng_decode_image(ctx.get(), nullptr, 0, SPNG_FMT_RGB8, SPNG_DECODE_PROGRESSIVE);
        while (rc == SPNG_OK) rc = spng_decode_row(ctx.get(), row.data(), row.size());
        benchmark::DoNotOptimize(row.data());
        std::fclose(file);
        if (rc != SPNG_EOI) state.SkipWithError(spng_strerror(rc));
    }
}

void BM_PngRows(benchmark::State& state) {
    const std::string name = BenchPicture(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto rows = granulon::OpenPngRows(granulon::OpenFileSource(name));
        std::vector<std::uint8_t> bgr(3 * static_cast<std::size_t>(rows->Width()));
        for (int y = 0; y < rows->Height(); ++y) rows->ReadRow(bgr.data());
        benchmark::DoNotOptimize(bgr.data());
    }
}

}  // namespace

BENCHMARK(BM_SpngAlone)->Arg(2590)->Arg(8192)->ArgName("side")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PngRows)->Arg(2590)->Arg(8192)->ArgName("side")->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
