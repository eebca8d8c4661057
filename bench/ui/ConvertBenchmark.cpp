// Convert on a 4096 x 4096 and an 8192 x 8192 picture in the real main
// window, with the repaint of the right pane that follows it, on the
// offscreen platform.
#include <benchmark/benchmark.h>

#include <random>

#include <QApplication>

#include "ConversionSettings.h"
#include "ProgramForms.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"

namespace {

using namespace granulon;

void FillNoise(TBitmap& bitmap, int side, TPixelFormat format) {
    if (format == TPixelFormat::pf8bit) {
        std::vector<TRGBQuad> palette(256);
        for (int i = 0; i < 256; ++i)
            palette[static_cast<std::size_t>(i)] = TRGBQuad{
                static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i / 2), 0};
        bitmap.SetPixelFormat(TPixelFormat::pf8bit);
        bitmap.SetPalette(palette);
    }
    bitmap.SetSize(side, side);
    std::mt19937 random(42);
    for (int y = 0; y < side; ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        for (std::size_t i = 0; i < bitmap.BytesPerLine(); ++i) row[i] = static_cast<std::uint8_t>(random());
    }
}

class MainWindow : test::ProgramForms {
public:
    MainWindow(TPixelFormat format, int side = 4096) {
        Form1->Show();
        FillNoise(Form1->Image1->Picture().Bitmap(), side, format);
        ConversionSettings.ImageLoaded = true;
        QApplication::processEvents();
    }
};

// Arguments: bits per pixel of the opened picture, its side.
void BM_ConvertAndRepaint(benchmark::State& state) {
    const int side = static_cast<int>(state.range(1));
    MainWindow window(state.range(0) == 24 ? TPixelFormat::pf24bit : TPixelFormat::pf8bit, side);
    // The first Convert obtains Image2's memory; the figure is for the ones
    // after it, a mode switch or a new threshold on the same picture.
    Form1->Convert1Click(nullptr);
    for (auto _ : state) {
        Form1->Convert1Click(nullptr);  // copies, reduces and repaints Image2
        benchmark::DoNotOptimize(Form1->Image2->Picture().Bitmap().ScanLine(0));
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_ConvertAndRepaint)
    ->Args({24, 4096})
    ->Args({8, 4096})
    ->Args({24, 8192})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_RepaintReducedPane(benchmark::State& state) {
    MainWindow window(TPixelFormat::pf24bit);
    Form1->Convert1Click(nullptr);
    for (auto _ : state) Form1->Image2->Repaint();
}
BENCHMARK(BM_RepaintReducedPane)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GrabStretchedPane(benchmark::State& state) {
    MainWindow window(TPixelFormat::pf24bit);
    Form1->Convert1Click(nullptr);
    Form1->StretchImage21Click(nullptr);
    for (auto _ : state) benchmark::DoNotOptimize(Form1->Image2->grab());
}
BENCHMARK(BM_GrabStretchedPane)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
