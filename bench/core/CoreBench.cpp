// The conversion core against the memory baselines it is judged by:
// ReducePicture against a memcpy of the same bytes, the default layout (the
// BIN file) against a plain read of them, DitherPicture against
// ReducePicture, each other layout and each display target against the
// default one; the error diffusion's lanes in both vector widths and
// DrawFrame on their own.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Avx2Rows.h"
#include "Layout.h"
#include "Bitmap.h"
#include "Dithering.h"
#include "Lanes128.h"
#include "PreviewStrip.h"
#include "Reduction.h"
#include "Targets.h"

using namespace granulon;

namespace {

TBitmap& Picture(int side) {
    static std::map<int, TBitmap> pictures;
    TBitmap& picture = pictures[side];
    if (picture.Width() != side) {
        picture.SetSize(side, side);
        std::uint32_t seed = 12345;
        for (int y = 0; y < side; ++y) {
            std::uint8_t* row = picture.ScanLine(y);
            for (int i = 0; i < 3 * side; ++i) {
                seed = seed * 1664525u + 1013904223u;
                row[i] = static_cast<std::uint8_t>(seed >> 24);
            }
        }
    }
    return picture;
}

std::size_t PictureBytes(const TBitmap& picture) {
    return picture.BytesPerLine() * static_cast<std::size_t>(picture.Height());
}

void SetBytes(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_Memcpy(benchmark::State& state) {
    TBitmap& picture = Picture(static_cast<int>(state.range(0)));
    const std::size_t bytes = PictureBytes(picture);
    std::vector<std::uint8_t> copy(bytes, 1);
    for (auto _ : state) {
        std::memcpy(copy.data(), picture.ScanLine(0), bytes);
        benchmark::ClobberMemory();
    }
    SetBytes(state, bytes);
}

void BM_PlainRead(benchmark::State& state) {
    TBitmap& picture = Picture(static_cast<int>(state.range(0)));
    const std::size_t bytes = PictureBytes(picture);
    const std::uint8_t* data = picture.ScanLine(0);
    for (auto _ : state) {
        // Every byte is loaded once, eight at a time, as fast as the compiler can.
        std::uint64_t folded = 0;
        for (std::size_t i = 0; i + 8 <= bytes; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, data + i, 8);
            folded ^= word;
        }
        benchmark::DoNotOptimize(folded);
    }
    SetBytes(state, bytes);
}

// At 2, 4, 16 or 256 levels with the default thresholds.
void BM_ReducePicture(benchmark::State& state) {
    TBitmap& picture = Picture(static_cast<int>(state.range(0)));
    const TLevels levels = DefaultLevels(static_cast<int>(state.range(1)));
    // Reducing an already reduced picture does exactly the same work per pixel.
    for (auto _ : state) {
        ReducePicture(picture, levels);
        benchmark::ClobberMemory();
    }
    SetBytes(state, PictureBytes(picture));
}

// Each pass dithers a fresh copy of the noise picture, so the error
// diffusion sees real errors and not an already reduced picture; the copy is
// left outside the timing.
void BM_DitherPicture(benchmark::State& state) {
    const TBitmap& source = Picture(static_cast<int>(state.range(0)));
    const auto method = static_cast<DitherMethod>(state.range(1));
    const TLevels levels = DefaultLevels(static_cast<int>(state.range(2)));
    TBitmap picture;
    for (auto _ : state) {
        state.PauseTiming();
        picture.Assign(source);
        state.ResumeTiming();
        DitherPicture(picture, method, levels);
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::string(DitherMethodName(method)));
    SetBytes(state, PictureBytes(picture));
}

// The error diffusion's lanes alone, in AVX2 and in 128-bit vectors (what
// WebAssembly and x86 without AVX2 run), on one chunk's tiles and on ten
// times as many; the values are whatever the last pass left, which costs
// the same, since the lanes take no branch on them.
void BM_DiffusionLanes(benchmark::State& state) {
    const bool wide = state.range(0) == 0;
    const bool atkinson = state.range(1) != 0;
    const int tiles = static_cast<int>(state.range(2));
    if (!(wide ? avx2::Available() : lanes128::Available())) {
        state.SkipWithError("the processor lacks these vectors");
        return;
    }
    const auto diffuse = wide ? avx2::DiffuseSteps : lanes128::DiffuseSteps;
    const std::ptrdiff_t stride = 16 * tiles;
    std::vector<std::int16_t> lanes(static_cast<std::size_t>(avx2::kDiffusionLanes * stride));
    std::mt19937 random(7);
    for (std::int16_t& v : lanes) v = static_cast<std::int16_t>(random() % 4096);
    // As wide as the steps, so that only the rows' stagger takes edge steps.
    const avx2::DiffusionRule rule{atkinson, true, static_cast<int>(stride), {1000, 2000, 3000}};
    avx2::DiffusionState lanesState;
    for (auto _ : state) {
        diffuse(lanes.data(), stride, 0, tiles, rule, lanesState);
        benchmark::ClobberMemory();
    }
    state.SetLabel(wide ? "avx2" : "lanes128");
    state.SetItemsProcessed(state.iterations() * avx2::kDiffusionRows * stride);
}

// The default layout (rows, rows_four: the BIN file of both programs) and
// the others beside it: rows add bit moves on whole bytes after the same
// vector kernel, pages a transposition, packed pixels have their own kernel.
const struct {
    const char* name;
    TLayout layout;
} kLayouts[] = {
    {"rows", {2}},
    {"rows_four", {4}},
    {"rows_lsb_first", {2, TArrangement::Rows, TBitOrder::LsbFirst}},
    {"rows_invert", {2, TArrangement::Rows, TBitOrder::Natural, true}},
    {"rows_four_lsb_invert", {4, TArrangement::Rows, TBitOrder::LsbFirst, true}},
    {"pages", {2, TArrangement::Pages}},
    {"pages_four_msb", {4, TArrangement::Pages, TBitOrder::MsbFirst}},
    {"packed", {4, TArrangement::Packed}},
    {"packed_lsb_invert", {4, TArrangement::Packed, TBitOrder::LsbFirst, true}},
    {"packed_16", {16, TArrangement::Packed}},
    {"packed_256", {256, TArrangement::Packed}},
};

void BM_Layout(benchmark::State& state) {
    TBitmap& picture = Picture(static_cast<int>(state.range(0)));
    const auto& [name, layout] = kLayouts[state.range(1)];
    state.SetLabel(name);
    ReducePicture(picture, DefaultLevels(layout.Levels));
    std::vector<std::uint8_t> out(LayoutSize(layout, picture.Width(), picture.Height()));
    for (auto _ : state) {
        EncodeLayout(picture, layout, std::span<std::uint8_t>(out));
        benchmark::ClobberMemory();
    }
    SetBytes(state, PictureBytes(picture));
}

// Each display target (src/core/Targets.cpp) beside the default layout of its
// mode: a target is a layout, so it must cost about what the default does.
void BM_Target(benchmark::State& state) {
    TBitmap& picture = Picture(static_cast<int>(state.range(0)));
    const TTarget& target = Targets()[static_cast<std::size_t>(state.range(1))];
    state.SetLabel(std::string(target.Name));
    TConversionSettings settings;
    settings.FourShades = (target.Layout.Levels == 4);
    ReducePicture(picture, settings);
    std::vector<std::uint8_t> out(LayoutSize(target.Layout, picture.Width(), picture.Height()));
    for (auto _ : state) {
        EncodeLayout(picture, target.Layout, std::span<std::uint8_t>(out));
        benchmark::ClobberMemory();
    }
    SetBytes(state, PictureBytes(picture));
}

void BM_DrawFrame(benchmark::State& state) {
    TBitmap strip;
    strip.SetWidth(kPreviewWidth);
    strip.SetHeight(kPreviewHeight);
    strip.SetPixelFormat(TPixelFormat::pf24bit);
    const bool fourShades = state.range(0) != 0;
    int p = 0;
    for (auto _ : state) {
        p = (p + 1) & 127;
        DrawFrame(strip, fourShades, p, p + 64, p + 128);
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_Memcpy)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond);
// 2591² is a tenth of 8192²'s pixels: N and 10N.
BENCHMARK(BM_ReducePicture)
    ->ArgsProduct({{2591, 4096, 8192}, {2, 4, 16, 256}})
    ->ArgNames({"side", "levels"})
    ->Unit(benchmark::kMillisecond);
// A side of 1296 is a tenth of the pixels of 4096.
BENCHMARK(BM_DitherPicture)
    ->ArgsProduct({{1296, 4096, 8192}, {0, 1, 2, 3}, {2, 4, 16, 256}})
    ->ArgNames({"side", "method", "levels"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiffusionLanes)
    ->ArgsProduct({{0, 1}, {0, 1}, {16, 160}})
    ->ArgNames({"lanes128", "atkinson", "tiles"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainRead)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layout)
    ->ArgsProduct({{4096, 8192}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}})
    ->ArgNames({"side", "layout"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Target)
    ->ArgsProduct({{4096, 8192}, benchmark::CreateDenseRange(0, static_cast<int>(Targets().size()) - 1, 1)})
    ->ArgNames({"side", "target"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawFrame)->Arg(0)->Arg(1)->ArgName("four")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
