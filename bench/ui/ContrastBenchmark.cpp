// One change of a track bar in the Contrast dialog, shown beside a main
// window holding a 4096 x 4096 picture: the change handlers, the cascade of
// pushes, DrawFrame and the paint of the strip, each as the user causes it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

#include <QApplication>
#include <QMouseEvent>

#include "ConversionSettings.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "ProgramForms.h"

namespace {

using namespace granulon;
using Clock = std::chrono::steady_clock;

class ContrastDialog : test::ProgramForms {
public:
    ContrastDialog() {
        Form1->Show();
        TBitmap& picture = Form1->Image1->Picture().Bitmap();
        picture.SetSize(4096, 4096);
        std::mt19937 random(42);
        for (int y = 0; y < 4096; ++y) {
            std::uint8_t* row = picture.ScanLine(y);
            for (std::size_t i = 0; i < picture.BytesPerLine(); ++i) row[i] = static_cast<std::uint8_t>(random());
        }
        ConversionSettings.ImageLoaded = true;
        Form1->Convert1Click(nullptr);
        // Shown without a modal loop of its own, so that the benchmark drives
        // it; the paints are those of the modal dialog.
        Form3->Show();
        QApplication::processEvents();
    }
    ~ContrastDialog() { app.DestroyForms(); }
};

// Moves TrackBar1 from 0 to 255 with the other bars at 0: TrackBar1Change
// pushes TrackBar2, whose handler pushes TrackBar3: three handlers deep, three
// DrawFrames and three paints. Putting the bars back is not timed.
void BM_TrackBar1ChangeFullCascade(benchmark::State& state) {
    ContrastDialog dialog;
    for (auto _ : state) {
        Form3->TrackBar1->SetPosition(0);
        Form3->TrackBar2->SetPosition(0);
        Form3->TrackBar3->SetPosition(0);
        const auto start = Clock::now();
        Form3->TrackBar1->SetPosition(255);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(BM_TrackBar1ChangeFullCascade)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A change that pushes nothing: one handler, one DrawFrame, one paint.
void BM_TrackBar1ChangeAlone(benchmark::State& state) {
    ContrastDialog dialog;
    Form3->TrackBar3->SetPosition(255);
    Form3->TrackBar2->SetPosition(255);
    int position = 10;
    for (auto _ : state) {
        position = position == 10 ? 200 : 10;
        Form3->TrackBar1->SetPosition(position);
    }
}
BENCHMARK(BM_TrackBar1ChangeAlone)->Unit(benchmark::kMicrosecond);

// One step of a mouse drag on TrackBar1's handle, through Qt's event
// dispatch, each step pushing both other bars (the slowest a drag gets).
void BM_TrackBar1DragStepPushingBoth(benchmark::State& state) {
    ContrastDialog dialog;
    TTrackBar* bar = Form3->TrackBar1;
    const QPoint start = bar->ThumbRect().center();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(start), QPointF(bar->mapToGlobal(start)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    int dx = 0;
    for (auto _ : state) {
        dx = (dx + 1) % 300;
        if (dx == 0) {  // back to the left end, untimed: the bars behind it stay up
            state.PauseTiming();
            Form3->TrackBar2->SetPosition(0);
            Form3->TrackBar3->SetPosition(0);
            state.ResumeTiming();
        }
        const QPoint at = start + QPoint(dx, 0);
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(bar->mapToGlobal(at)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(start), QPointF(bar->mapToGlobal(start)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &release);
}
BENCHMARK(BM_TrackBar1DragStepPushingBoth)->Unit(benchmark::kMicrosecond);

// The two halves of every level of the cascade, apart.
void BM_DrawFrameExecute(benchmark::State& state) {
    ContrastDialog dialog;
    for (auto _ : state) Form3->DrawFrameExecute(nullptr);
}
BENCHMARK(BM_DrawFrameExecute)->Unit(benchmark::kMicrosecond);

void BM_PaintBox1Paint(benchmark::State& state) {
    ContrastDialog dialog;
    for (auto _ : state) Form3->PaintBox1Paint(nullptr);
}
BENCHMARK(BM_PaintBox1Paint)->Unit(benchmark::kMicrosecond);

}  // namespace
