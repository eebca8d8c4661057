// The geometry's own cost, the rows coming from memory: each resize beside
// the same rows merely read (the source alone), so that what the resize adds
// to a reader's decoding shows. Sides at N and 10 N pixels.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Geometry.h"

using namespace granulon;

namespace {

// Rows of random bytes, the same few rows over and over.
class MemoryRows final : public TPictureRows {
public:
    // Holds seven rows of three bytes a pixel. The fixed seed gives the same bytes on every run,
    // and the top byte is taken because the low bits of such a generator repeat after short
    // periods.
    MemoryRows(int width, int height) : width_(width), height_(height), rows_(3 * 7 * static_cast<std::size_t>(width)) {
        std::uint32_t seed = 12345;
        for (auto& v : rows_) v = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    }
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    // y_ counts on over the calls and is never reset, so the eleventh call (y_ = 10) copies stored
    // row 3. The caller's buffer must hold 3 * width_ bytes.
    void ReadRow(std::uint8_t* bgr) override {
        std::memcpy(bgr, rows_.data() + 3 * static_cast<std::size_t>(width_) * (y_++ % 7),
                    3 * static_cast<std::size_t>(width_));
    }

private:
    int width_, height_, y_ = 0;
    std::vector<std::uint8_t> rows_;
};

// The two benchmark arguments are the source's sides. Each pass builds a new chain, since the rows
// are read forward once, and asks the chain for its output size, which the geometry may have
// changed.
void Run(benchmark::State& state, const TGeometry& g) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    std::vector<std::uint8_t> row;
    for (auto _ : state) {
        auto rows = ApplyGeometry(std::make_unique<MemoryRows>(w, h), g);
        row.resize(3 * static_cast<std::size_t>(rows->Width()));
        for (int y = 0; y < rows->Height(); ++y) rows->ReadRow(row.data());
        benchmark::DoNotOptimize(row.data());
    }
    // Counts source pixels, not output pixels, so rates compare across geometries. Multiplying by
    // the iterations first keeps the product in 64 bits.
    state.SetItemsProcessed(state.iterations() * w * h);
}

TGeometry Size(int w, int h, TResample resample = TResample::Auto) {
    TGeometry g;
    g.Width = w;
    g.Height = h;
    g.Resample = resample;
    return g;
}

void SourceAlone(benchmark::State& state) { Run(state, TGeometry{}); }
void Panel296(benchmark::State& state) { Run(state, Size(296, 128)); }
void Panel128(benchmark::State& state) { Run(state, Size(128, 64)); }
void Panel128Lanczos(benchmark::State& state) { Run(state, Size(128, 64, TResample::Lanczos)); }
void Rotated296(benchmark::State& state) {
    TGeometry g = Size(296, 128);
    g.Rotate = 90;
    Run(state, g);
}
// Multiplies before halving, as 5 / 2 alone would be 2: a width of 304 asks for 760. The height is
// passed as 0.
void Enlarged(benchmark::State& state) { Run(state, Size(static_cast<int>(state.range(0)) * 5 / 2, 0)); }

}  // namespace

// 2590 squared is about 6.7 million pixels and 8192 squared about 67 million.
BENCHMARK(SourceAlone)->Args({2590, 2590})->Args({8192, 8192})->Unit(benchmark::kMillisecond);
BENCHMARK(Panel296)->Args({2590, 2590})->Args({8192, 8192})->Unit(benchmark::kMillisecond);
BENCHMARK(Rotated296)->Args({2590, 2590})->Args({8192, 8192})->Unit(benchmark::kMillisecond);
BENCHMARK(Panel128)->Args({600, 400})->Args({1920, 1080})->Args({6000, 4000})->Unit(benchmark::kMillisecond);
BENCHMARK(Panel128Lanczos)->Args({600, 400})->Args({6000, 4000})->Unit(benchmark::kMillisecond);
// Small sources, as the output outgrows them: 6144 and 61408 pixels, again a factor of ten.
BENCHMARK(Enlarged)->Args({96, 64})->Args({304, 202})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
