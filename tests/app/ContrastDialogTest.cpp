// The Contrast dialog through the main window's Options > Contrast, on the
// offscreen platform, with the modal run answered from inside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <QMouseEvent>
#include <QTest>

#include "ConversionSettings.h"
#include "Controls.h"
#include "Menus.h"
#include "Reduction.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "ProgramForms.h"
#include "UiTestSupport.h"

namespace granulon {
namespace {

// A run of equal gray pixels along one row of the strip.
struct Run {
    int gray;
    int width;
    friend bool operator==(const Run&, const Run&) = default;
};

std::ostream& operator<<(std::ostream& out, const Run& run) {
    return out << "{" << run.gray << ", " << run.width << "}";
}

using Runs = std::vector<Run>;

// The runs of one row; a pixel whose three channels differ counts as -1, so
// a strip drawn in colour, or not at all, cannot pass for gray bands.
Runs RowRuns(const QImage& image, int y) {
    Runs runs;
    for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        const int gray = c.red() == c.green() && c.green() == c.blue() ? c.red() : -1;
        if (!runs.empty() && runs.back().gray == gray) ++runs.back().width;
        else runs.push_back({gray, 1});
    }
    return runs;
}

// The strip as drawn into PreviewBitmap; its rows are all alike, so the
// first and last row stand for all of them.
Runs PreviewRuns() {
    const QImage image = BitmapImage(*PreviewBitmap);
    const Runs first = RowRuns(image, 0);
    EXPECT_EQ(RowRuns(image, image.height() - 1), first);
    return first;
}

// What PaintBox1 shows: its backing image, where the paint handler's direct
// call draws, and a grab, which paints the box through the paint cycle.
Runs BackingRuns() { return RowRuns(Form3->PaintBox1->Backing(), 25); }
Runs GrabbedRuns() { return RowRuns(Form3->PaintBox1->grab().toImage(), 25); }

TTrackBar* Bar(int index) {
    const std::array<TTrackBar*, 3> bars = {Form3->TrackBar1, Form3->TrackBar2, Form3->TrackBar3};
    return bars.at(static_cast<std::size_t>(index));
}

std::array<int, 3> Positions() {
    return {Form3->TrackBar1->Position(), Form3->TrackBar2->Position(), Form3->TrackBar3->Position()};
}

std::array<std::string, 3> Labels() {
    return {Form3->Label1->Caption(), Form3->Label2->Caption(), Form3->Label3->Caption()};
}

std::array<std::string, 3> FourShadeLabels(const std::array<int, 3>& p) {
    return {"Color 3-2 : " + std::to_string(p[0]), "Color 2-1 : " + std::to_string(p[1]),
            "Color 1-0 : " + std::to_string(p[2])};
}

std::array<int, 4> Thresholds() {
    const auto& s = ConversionSettings;
    return {s.Threshold32, s.Threshold21, s.Threshold10, s.ThresholdBW};
}

// Drags a bar's handle by dx pixels with the left button, as the user does.
void DragHandle(TTrackBar* bar, int dx) {
    const QPoint start = bar->ThumbRect().center();
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, start);
    const QPoint end = start + QPoint(dx, 0);
    QMouseEvent move(QEvent::MouseMove, QPointF(end), QPointF(bar->mapToGlobal(end)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, end);
}

void PressKeys(TTrackBar* bar, Qt::Key key, int times) {
    bar->setFocus();
    for (int i = 0; i < times; ++i) QTest::keyClick(bar, key);
}

// A reduced copy of a picture whose pixel x has channel average x, to tell
// whether Convert ran and with which thresholds.
void FillGradient(TBitmap& bitmap) {
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(256, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 256; ++x) {
            // Unequal channels with the plain mean x.
            std::uint8_t* p = bitmap.ScanLine(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(x > 0 ? x - 1 : 0);
            p[2] = static_cast<std::uint8_t>(x > 0 ? x + 1 : 0);
        }
}

std::vector<std::uint8_t> Pixels(const TBitmap& bitmap) {
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < bitmap.Height(); ++y)
        bytes.insert(bytes.end(), bitmap.ScanLine(y), bitmap.ScanLine(y) + 3 * bitmap.Width());
    return bytes;
}

class ContrastDialogTest : public ::testing::Test, protected test::ProgramForms {
protected:
    // Opens the dialog from the menu; `whileOpen` runs inside the modal run
    // and must end it (OK, Cancel, or closing the window).
    void OpenContrast(std::function<void()> whileOpen) {
        bool ran = false;
        test::WhenModal([&](QWidget* modal) {
            EXPECT_EQ(modal, Form3);
            ran = true;
            whileOpen();
        });
        Form1->Contrast1->Click();
        ASSERT_TRUE(ran) << "the dialog never came up";
        EXPECT_FALSE(Form3->isVisible());
    }

    // Puts a gradient into Image1 as Open does, converts it, and marks
    // Image2 so that a later conversion shows.
    void LoadGradient() {
        FillGradient(Form1->Image1->Picture().Bitmap());
        ConversionSettings.ImageLoaded = true;
        Form1->Convert1Click(nullptr);
        MarkImage2();
    }
    void MarkImage2() {
        TBitmap& reduced = Form1->Image2->Picture().Bitmap();
        for (int y = 0; y < reduced.Height(); ++y) reduced.ScanLine(y)[0] = 77;
        marked = Pixels(reduced);
    }
    // Image2 as Convert makes it under the current settings.
    std::vector<std::uint8_t> ExpectedImage2() {
        TBitmap expected;
        expected.Assign(Form1->Image1->Picture().Bitmap());
        ReducePicture(expected, ConversionSettings);
        return Pixels(expected);
    }
    std::vector<std::uint8_t> Image2() { return Pixels(Form1->Image2->Picture().Bitmap()); }

    void ClickOk() { QTest::mouseClick(Form3->Button1, Qt::LeftButton); }
    void ClickCancel() { QTest::mouseClick(Form3->Button2, Qt::LeftButton); }

    std::vector<std::uint8_t> marked;
};

// ---- the form as described ----

TEST_F(ContrastDialogTest, IsBuiltAsItsFormDescriptionSays) {
    EXPECT_EQ(Form3->Caption(), "Contrast");
    EXPECT_EQ(Form3->BorderStyle(), bsDialog);
    EXPECT_EQ(Form3->ClientWidth(), 605);
    EXPECT_EQ(Form3->ClientHeight(), 253);
    EXPECT_EQ(Form3->minimumSize(), Form3->maximumSize()) << "a dialog frame cannot be resized";

    struct Placed {
        TControl* control;
        QRect bounds;  // labels size themselves to their text from the left edge
    };
    for (const Placed& p : {Placed{Form3->Bevel1, {8, 8, 577, 193}}, Placed{Form3->PaintBox1, {32, 40, 512, 50}},
                            Placed{Form3->Button1, {224, 216, 75, 25}}, Placed{Form3->Button2, {304, 216, 75, 25}},
                            Placed{Form3->TrackBar1, {24, 112, 401, 45}}, Placed{Form3->TrackBar2, {24, 136, 401, 45}},
                            Placed{Form3->TrackBar3, {24, 160, 401, 25}}, Placed{Form3->Label1, {456, 112, 0, 0}},
                            Placed{Form3->Label2, {456, 136, 0, 0}}, Placed{Form3->Label3, {456, 160, 0, 0}}}) {
        const QRect shown = p.control->Widget().geometry();
        EXPECT_EQ(shown.topLeft(), p.bounds.topLeft()) << p.control->Widget().metaObject()->className();
        if (!p.bounds.isEmpty()) {
            EXPECT_EQ(shown.size(), p.bounds.size());
        }
    }

    // Before any opening: bars at 0 and the designed captions, so no change
    // handler ran while the form was built.
    EXPECT_EQ(Positions(), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(Labels(), (std::array<std::string, 3>{"Label1", "Label2", "Label3"}));

    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Bar(i)->Min(), 0);
        EXPECT_EQ(Bar(i)->Max(), 255);
        EXPECT_EQ(Bar(i)->orientation(), Qt::Horizontal);
        EXPECT_EQ(Bar(i)->tickPosition(), QSlider::NoTicks);
        EXPECT_EQ(Bar(i)->singleStep(), 1);
        EXPECT_EQ(Bar(i)->pageStep(), 2);
    }
    EXPECT_EQ(Form3->Button1->Caption(), "OK");
    EXPECT_EQ(Form3->Button1->ModalResult(), mrOk);
    EXPECT_EQ(Form3->Button2->Caption(), "Cancel");
    EXPECT_EQ(Form3->Button2->ModalResult(), mrCancel);
    EXPECT_FALSE(Form3->Button1->isDefault());
    EXPECT_FALSE(Form3->Button2->isDefault());

    // Tab order: OK, Cancel, then the bars top to bottom.
    const std::vector<QWidget*> tabOrder = {Form3->Button1, Form3->Button2, Form3->TrackBar1, Form3->TrackBar2,
                                            Form3->TrackBar3};
    QWidget* w = Form3->Button1;
    for (std::size_t i = 1; i < tabOrder.size(); ++i) {
        do w = w->nextInFocusChain();
        while (w->focusPolicy() == Qt::NoFocus);
        EXPECT_EQ(w, tabOrder[i]) << "stop " << i;
    }

    ASSERT_EQ(Form3->ActionList1->ActionCount(), 2);
    EXPECT_EQ(Form3->ActionList1->Actions(0), Form3->CheckPositions);
    EXPECT_EQ(Form3->ActionList1->Actions(1), Form3->DrawFrame);
    EXPECT_EQ(Form3->CheckPositions->Caption(), "CheckPositions");
    EXPECT_EQ(Form3->DrawFrame->Caption(), "DrawFrame");
    // The actions carry the handlers: the strip for bars at 0 is all white.
    ASSERT_TRUE(Form3->DrawFrame->Execute());
    EXPECT_EQ(PreviewRuns(), (Runs{{255, 512}}));
}

// The bars are stacked closer than their height, each over the one before:
// every thumb must still be where the mouse reaches that bar, and level
// with its label.
TEST_F(ContrastDialogTest, EveryThumbIsWithinReachOfTheMouse) {
    OpenContrast([&] {
        for (int i = 0; i < 3; ++i) {
            const QRect thumb = Bar(i)->ThumbRect();
            for (const QPoint corner : {thumb.topLeft(), thumb.bottomRight(), thumb.center()}) {
                const QPoint at = Bar(i)->mapTo(Form3->ClientArea(), corner);
                EXPECT_EQ(Form3->ClientArea()->childAt(at), Bar(i)) << "TrackBar" << i + 1;
            }
            EXPECT_LT(Bar(i)->mapTo(Form3->ClientArea(), thumb.topLeft()).y(), 112 + 24 * i + 13)
                << "TrackBar" << i + 1 << " sits below its label";
        }
        DragHandle(Form3->TrackBar1, 1000);
        EXPECT_EQ(Positions(), (std::array<int, 3>{255, 255, 255}));
        ClickCancel();
    });
}

// ---- openings ----

struct OpeningCase {
    const char* name;
    bool fourShades;
    std::array<int, 3> positions;
    std::array<std::string, 3> labels;  // hidden ones included: all are written
    Runs strip;
};
void PrintTo(const OpeningCase& c, std::ostream* out) { *out << c.name; }

class FirstOpening : public ContrastDialogTest, public ::testing::WithParamInterface<OpeningCase> {};

TEST_P(FirstOpening, ShowsTheDefaultThresholdsOfTheModeWithTheirStrip) {
    const OpeningCase& c = GetParam();
    if (!c.fourShades) Form1->BlackandWhite1->Click();
    OpenContrast([&] {
        EXPECT_EQ(QApplication::activeModalWidget(), Form3) << "the main window takes no input";
        EXPECT_EQ(Positions(), c.positions);
        EXPECT_EQ(Labels(), c.labels);
        EXPECT_TRUE(Form3->TrackBar1->isVisible());
        EXPECT_TRUE(Form3->Label1->isVisible());
        for (TControl* control :
             std::initializer_list<TControl*>{Form3->TrackBar2, Form3->TrackBar3, Form3->Label2, Form3->Label3}) {
            EXPECT_EQ(control->Visible(), c.fourShades);
            EXPECT_EQ(control->Widget().isVisible(), c.fourShades);
        }
        EXPECT_EQ(PreviewRuns(), c.strip);
        EXPECT_EQ(BackingRuns(), c.strip);
        EXPECT_EQ(GrabbedRuns(), c.strip);
        ClickCancel();
    });
    EXPECT_EQ(Thresholds(), (std::array<int, 4>{64, 128, 192, 128}));
}

INSTANTIATE_TEST_SUITE_P(Modes, FirstOpening,
                         ::testing::Values(OpeningCase{"FourShades",
                                                       true,
                                                       {64, 128, 192},
                                                       {"Color 3-2 : 64", "Color 2-1 : 128", "Color 1-0 : 192"},
                                                       {{0, 128}, {128, 128}, {192, 128}, {255, 128}}},
                                           OpeningCase{"BlackAndWhite",
                                                       false,
                                                       {128, 128, 128},
                                                       {"Color 1-0 : 128", "Color 2-1 : 128", "Color 1-0 : 128"},
                                                       {{0, 256}, {255, 256}}}),
                         [](const auto& test) { return std::string(test.param.name); });

// ---- user moves ----

struct MoveCase {
    const char* name;
    int bar;      // 0, 1, 2 for TrackBar1, 2, 3
    Qt::Key key;  // Qt::Key_unknown: a mouse drag instead
    int times;    // key presses, or the drag in pixels
    std::array<int, 3> positions;
    Runs strip;
};
void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.name; }

class UserMove : public ContrastDialogTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(UserMove, KeepsTheBarsInOrderWhileLabelsAndStripFollow) {
    const MoveCase& c = GetParam();
    LoadGradient();
    OpenContrast([&] {
        if (c.key == Qt::Key_unknown) DragHandle(Bar(c.bar), c.times);
        else PressKeys(Bar(c.bar), c.key, c.times);
        EXPECT_EQ(Positions(), c.positions);
        EXPECT_EQ(Labels(), FourShadeLabels(c.positions));
        EXPECT_EQ(PreviewRuns(), c.strip);
        EXPECT_EQ(BackingRuns(), c.strip) << "the strip is painted at once";
        EXPECT_EQ(GrabbedRuns(), c.strip);
        ClickCancel();
    });
    // Cancel stores nothing and converts nothing; the bars stay as moved.
    EXPECT_EQ(Thresholds(), (std::array<int, 4>{64, 128, 192, 128}));
    EXPECT_EQ(Image2(), marked);
    EXPECT_EQ(Positions(), c.positions);
    EXPECT_EQ(Labels(), FourShadeLabels(c.positions));

    // The next opening starts again from the stored thresholds.
    OpenContrast([&] {
        EXPECT_EQ(Positions(), (std::array<int, 3>{64, 128, 192}));
        EXPECT_EQ(Labels(), FourShadeLabels({64, 128, 192}));
        EXPECT_EQ(BackingRuns(), (Runs{{0, 128}, {128, 128}, {192, 128}, {255, 128}}));
        ClickCancel();
    });
}

// Each case starts at the default thresholds 64, 128, 192.
INSTANTIATE_TEST_SUITE_P(
    FourShades, UserMove,
    ::testing::Values(
        MoveCase{"Bar1UpPastBar2", 0, Qt::Key_Right, 86, {150, 150, 192}, {{0, 300}, {192, 84}, {255, 128}}},
        MoveCase{"Bar1DraggedToTheEnd", 0, Qt::Key_unknown, 1000, {255, 255, 255}, {{0, 510}, {255, 2}}},
        MoveCase{"Bar1EndKey", 0, Qt::Key_End, 1, {255, 255, 255}, {{0, 510}, {255, 2}}},
        MoveCase{"Bar1DownLeavesTheOthers", 0, Qt::Key_Home, 1, {0, 128, 192}, {{128, 256}, {192, 128}, {255, 128}}},
        MoveCase{"Bar2PagedBelowBar1", 1, Qt::Key_PageUp, 40, {64, 64, 192}, {{0, 128}, {192, 256}, {255, 128}}},
        MoveCase{"Bar2DraggedBelowBar1", 1, Qt::Key_unknown, -1000, {64, 64, 192}, {{0, 128}, {192, 256}, {255, 128}}},
        MoveCase{"Bar2UpPastBar3", 1, Qt::Key_End, 1, {64, 255, 255}, {{0, 128}, {128, 382}, {255, 2}}},
        MoveCase{"Bar3BelowBar2", 2, Qt::Key_Home, 1, {64, 128, 128}, {{0, 128}, {128, 128}, {255, 256}}},
        MoveCase{
            "Bar3PagedDown", 2, Qt::Key_PageDown, 3, {64, 128, 198}, {{0, 128}, {128, 128}, {192, 140}, {255, 116}}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ContrastDialogTest, ANotificationWithoutMovementRedrawsTheSameState) {
    OpenContrast([&] {
        PressKeys(Form3->TrackBar1, Qt::Key_Home, 1);
        PressKeys(Form3->TrackBar3, Qt::Key_End, 1);
        const auto positions = Positions();
        const auto labels = Labels();
        const Runs strip = PreviewRuns();
        ASSERT_EQ(strip, (Runs{{128, 256}, {192, 254}, {255, 2}}));

        // Spoil what the handlers write, so that each notification is seen
        // to run them and to put back exactly the same.
        const std::vector<std::pair<const char*, std::function<void()>>> notifications = {
            {"Home on TrackBar1 at 0", [] { PressKeys(Form3->TrackBar1, Qt::Key_Home, 1); }},
            {"End on TrackBar3 at 255", [] { PressKeys(Form3->TrackBar3, Qt::Key_End, 1); }},
            {"press and release on TrackBar2", [] { DragHandle(Form3->TrackBar2, 0); }},
            {"TrackBar2Change run again", [] { Form3->TrackBar2Change(nullptr); }},
        };
        for (const auto& [name, notify] : notifications) {
            Form3->Label1->SetCaption("spoilt");
            Form3->Label2->SetCaption("spoilt");
            Form3->Label3->SetCaption("spoilt");
            for (int y = 0; y < PreviewBitmap->Height(); ++y)
                std::fill_n(PreviewBitmap->ScanLine(y), 3 * PreviewBitmap->Width(), std::uint8_t{7});
            notify();
            EXPECT_EQ(Positions(), positions) << name;
            EXPECT_EQ(PreviewRuns(), strip) << name;
            EXPECT_EQ(BackingRuns(), strip) << name;
            // Only the labels of the bar notified and those it ran are rewritten.
            EXPECT_NE(Labels(), (std::array<std::string, 3>{"spoilt", "spoilt", "spoilt"})) << name;
            for (std::size_t i = 0; i < 3; ++i)
                if (Labels()[i] != "spoilt") {
                    EXPECT_EQ(Labels()[i], labels[i]) << name;
                }
        }
        ClickCancel();
    });
}

// ---- closing ----

struct CloseCase {
    const char* name;
    std::function<void()> close;
};
void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class ClosingWithoutOk : public ContrastDialogTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ClosingWithoutOk, StoresNothingAndConvertsNothing) {
    LoadGradient();
    Form1->BlackandWhite1->Click();
    MarkImage2();
    OpenContrast([&] {
        PressKeys(Form3->TrackBar1, Qt::Key_Right, 72);
        ASSERT_EQ(Positions(), (std::array<int, 3>{200, 200, 200}));
        GetParam().close();
    });
    EXPECT_EQ(Thresholds(), (std::array<int, 4>{64, 128, 192, 128}));
    EXPECT_EQ(Image2(), marked);
    EXPECT_EQ(Positions(), (std::array<int, 3>{200, 200, 200}));
    EXPECT_EQ(Form3->Label1->Caption(), "Color 1-0 : 200");

    // Hidden, the dialog still redraws on an assignment, and nothing breaks.
    Form3->TrackBar1->SetPosition(10);
    EXPECT_EQ(PreviewRuns(), (Runs{{0, 20}, {255, 492}}));
    EXPECT_EQ(BackingRuns(), (Runs{{0, 20}, {255, 492}}));
}

INSTANTIATE_TEST_SUITE_P(Ways, ClosingWithoutOk,
                         ::testing::Values(CloseCase{"CancelButton",
                                                     [] { QTest::mouseClick(Form3->Button2, Qt::LeftButton); }},
                                           CloseCase{"CloseBox", [] { Form3->close(); }}),
                         [](const auto& test) { return std::string(test.param.name); });

// ---- OK ----

struct OkCase {
    const char* name;
    bool fourShades;
    int bar;
    Qt::Key key;
    int times;
    std::array<int, 4> stored;     // Threshold32, 21, 10, BW
    std::array<int, 3> positions;  // hidden bars included
};
void PrintTo(const OkCase& c, std::ostream* out) { *out << c.name; }

class ClosingWithOk : public ContrastDialogTest, public ::testing::WithParamInterface<OkCase> {};

TEST_P(ClosingWithOk, StoresTheModesThresholdsOnlyAndConvertsAgain) {
    const OkCase& c = GetParam();
    LoadGradient();
    if (!c.fourShades) Form1->BlackandWhite1->Click();
    MarkImage2();
    OpenContrast([&] {
        PressKeys(Bar(c.bar), c.key, c.times);
        ClickOk();
    });
    EXPECT_EQ(Thresholds(), c.stored);
    EXPECT_EQ(Positions(), c.positions);
    EXPECT_EQ(Image2(), ExpectedImage2());
    EXPECT_NE(Image2(), marked);

    // The other mode's thresholds were kept: its next opening shows them.
    if (c.fourShades) Form1->BlackandWhite1->Click();
    else Form1->N4Shades1->Click();
    OpenContrast([&] {
        if (c.fourShades) {
            EXPECT_EQ(Form3->TrackBar1->Position(), c.stored[3]);
        } else {
            EXPECT_EQ(Positions(), (std::array<int, 3>{c.stored[0], c.stored[1], c.stored[2]}));
            EXPECT_EQ(Labels(), FourShadeLabels({c.stored[0], c.stored[1], c.stored[2]}));
        }
        ClickCancel();
    });
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ClosingWithOk,
    ::testing::Values(
        OkCase{"FourShadesBar1", true, 0, Qt::Key_Right, 36, {100, 128, 192, 128}, {100, 128, 192}},
        OkCase{"FourShadesBar2PastBar3", true, 1, Qt::Key_End, 1, {64, 255, 255, 128}, {64, 255, 255}},
        OkCase{"FourShadesUnmoved", true, 0, Qt::Key_unknown, 0, {64, 128, 192, 128}, {64, 128, 192}},
        OkCase{"BlackAndWhitePushesHiddenBars", false, 0, Qt::Key_Right, 72, {64, 128, 192, 200}, {200, 200, 200}},
        OkCase{"BlackAndWhiteDown", false, 0, Qt::Key_Home, 1, {64, 128, 192, 0}, {0, 128, 128}},
        OkCase{"BlackAndWhiteUnmoved", false, 0, Qt::Key_unknown, 0, {64, 128, 192, 128}, {128, 128, 128}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ContrastDialogTest, OkWithNoPictureStoresTheThresholds) {
    OpenContrast([&] {
        PressKeys(Form3->TrackBar2, Qt::Key_Right, 10);
        ClickOk();
    });
    EXPECT_EQ(Thresholds(), (std::array<int, 4>{64, 138, 192, 128}));
    EXPECT_TRUE(Form1->Image2->Picture().Bitmap().Empty());
}

// ---- the mode between openings ----

TEST_F(ContrastDialogTest, Label1AndTheStripFollowTheModeEvenWhenNoBarMoves) {
    OpenContrast([&] {
        PressKeys(Form3->TrackBar1, Qt::Key_PageDown, 32);  // 64 -> 128
        ClickOk();
    });
    ASSERT_EQ(Thresholds(), (std::array<int, 4>{128, 128, 192, 128}));

    // TrackBar1 already stands at ThresholdBW: no assignment runs a handler.
    Form1->BlackandWhite1->Click();
    OpenContrast([&] {
        EXPECT_EQ(Positions(), (std::array<int, 3>{128, 128, 192}));
        EXPECT_EQ(Form3->Label1->Caption(), "Color 1-0 : 128");
        EXPECT_EQ(BackingRuns(), (Runs{{0, 256}, {255, 256}}));
        EXPECT_EQ(GrabbedRuns(), (Runs{{0, 256}, {255, 256}}));
        ClickCancel();
    });

    Form1->N4Shades1->Click();
    OpenContrast([&] {
        EXPECT_EQ(Labels(), FourShadeLabels({128, 128, 192}));
        EXPECT_EQ(BackingRuns(), (Runs{{0, 256}, {192, 128}, {255, 128}}));
        ClickCancel();
    });
}

}  // namespace
}  // namespace granulon
