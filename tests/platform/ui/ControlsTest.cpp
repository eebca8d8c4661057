// The controls' behaviours the forms rely on.
#include <gtest/gtest.h>

#include <QTest>

#include "Controls.h"
#include "Forms.h"
#include "TestSupport.h"
#include "UiTestSupport.h"

namespace granulon {
namespace {

// A picture whose pixel (x, y) has blue x, green y, red 7: every drawn pixel
// tells where in the picture it came from.
TBitmap CoordinatesPicture(int width, int height) {
    // Each coordinate is cut to a byte, so a pixel names its origin only in pictures of up to 256
    // by 256; the largest one here is 25 by 15.
    return test::MakeBitmap(width, height, [](int x, int y) {
        return TRGBQuad{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7, 0};
    });
}

class ControlsTest : public ::testing::Test {
protected:
    ControlsTest() {
        form = new TForm;
        form->SetClientWidth(300);
        form->SetClientHeight(200);
    }
    // The controls get the form as owner and are not deleted one by one. The members of a derived
    // fixture are already destroyed at this point, so a handler that uses them must not run while
    // the form goes.
    ~ControlsTest() override { delete form; }
    TForm* form;
};

struct PlacementCase {
    int paneW, paneH, picW, picH;
    bool center, stretch;
    // In pane coordinates; it may begin at negative values when the picture is larger than the
    // pane.
    QRect expected;
};

class ImagePlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(ImagePlacement, DrawsThePictureWhereThePaneSays) {
    const PlacementCase& c = GetParam();
    TForm form;
    form.SetClientWidth(c.paneW);
    form.SetClientHeight(c.paneH);
    auto* image = new TImage(&form);
    // Fills the client area, so the pane gets exactly the size set on the form. The ASSERT below
    // makes sure of it before single pixels are compared.
    image->SetAlign(alClient);
    image->SetCenter(c.center);
    image->SetStretch(c.stretch);
    image->Picture().Bitmap() = CoordinatesPicture(c.picW, c.picH);
    ASSERT_EQ(image->Width(), c.paneW);
    EXPECT_EQ(image->PictureRect(), c.expected);

    // grab() renders the widget although the form is never shown.
    const QImage shown = image->grab().toImage();
    const QColor background = image->palette().window().color();
    for (int y = 0; y < c.paneH; ++y) {
        for (int x = 0; x < c.paneW; ++x) {
            const QColor got = shown.pixelColor(x, y);
            // Outside the expected rectangle the pane must show its background, so a picture drawn
            // too large or in the wrong place fails here as well.
            if (!c.expected.contains(x, y)) {
                ASSERT_EQ(got, background) << x << "," << y;
            } else if (!c.stretch) {
                // Red is the constant 7, green the picture's y and blue its x. In the pane of 41
                // by 30, pixel (15, 11) must be picture pixel (0, 0); in the one of 20 by 10,
                // pixel (0, 0) must be picture pixel (2, 2).
                ASSERT_EQ(got, QColor(7, y - c.expected.top(), x - c.expected.left())) << x << "," << y;
            } else {
                // Stretching repeats or mixes neighbouring pixels, so only the channel that is the
                // same everywhere can be foretold.
                ASSERT_EQ(got.red(), 7);
            }
        }
    }
}

// The offsets are (41 - 10) / 2 = 15 and (30 - 7) / 2 = 11, then (20 - 25) / 2 = -2 and (10 - 15)
// / 2 = -2. Integer division drops the fraction toward zero; rounding down would give -3.
INSTANTIATE_TEST_SUITE_P(Panes, ImagePlacement,
                         ::testing::Values(
                             // Centred, smaller than the pane: offset is half the difference, truncated.
                             PlacementCase{41, 30, 10, 7, true, false, QRect(15, 11, 10, 7)},
                             // Larger than the pane: cut equally on both sides (negative offset toward zero).
                             PlacementCase{20, 10, 25, 15, true, false, QRect(-2, -2, 25, 15)},
                             // Not centred: top-left corner.
                             PlacementCase{40, 30, 10, 7, false, false, QRect(0, 0, 10, 7)},
                             // Stretched: the whole pane, centring ignored.
                             PlacementCase{40, 30, 10, 7, true, true, QRect(0, 0, 40, 30)}));

TEST_F(ControlsTest, ImageShowsIndexedBitmapsThroughTheirPalette) {
    auto* image = new TImage(form);
    image->SetAlign(alClient);
    TBitmap& bitmap = image->Picture().Bitmap();
    bitmap.SetPixelFormat(TPixelFormat::pf8bit);
    bitmap.SetPalette({TRGBQuad{10, 20, 30, 0}, TRGBQuad{200, 100, 50, 0}});
    bitmap.SetSize(2, 1);
    // The indexes run against the palette order, so entries shown in sequence without a lookup
    // would be noticed.
    bitmap.ScanLine(0)[0] = 1;
    bitmap.ScanLine(0)[1] = 0;
    const QImage shown = BitmapImage(bitmap);
    // The first field of TRGBQuad is blue and the third red, while QColor takes red first: {200,
    // 100, 50} turns into (50, 100, 200).
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(50, 100, 200));
    EXPECT_EQ(shown.pixelColor(1, 0), QColor(30, 20, 10));
}

TEST_F(ControlsTest, TwentyFourBitBitmapsAreShownWithoutACopy) {
    const TBitmap bitmap = CoordinatesPicture(5, 3);
    const QImage view = BitmapImage(bitmap);
    // Equal addresses mean that the image reads the bitmap's own memory, so it may be used only
    // while the bitmap lives and keeps its storage.
    EXPECT_EQ(view.constBits(), bitmap.ScanLine(0));
    // A row of 5 pixels has 15 bytes before any padding. With a differing stride the rows after
    // the first would be read from the wrong place; the last pixel, checked below, would show it.
    EXPECT_EQ(view.bytesPerLine(), static_cast<qsizetype>(bitmap.BytesPerLine()));
    EXPECT_EQ(view.pixelColor(4, 2), QColor(7, 2, 4));
}

// ---- track bar ----

class TrackBarTest : public ControlsTest {
protected:
    TrackBarTest() {
        bar = new TTrackBar(form);
        bar->SetBounds(0, 0, 200, 30);
        // Records the position as read inside the handler, which proves that it is already updated
        // when the handler runs.
        bar->OnChange = [this](TObject*) { seen.push_back(bar->Position()); };
    }
    TTrackBar* bar;
    std::vector<int> seen;
};

TEST_F(TrackBarTest, AssignmentClampsAndRunsOnChangeOnlyOnAChange) {
    struct Step {
        int assigned;
        // Everything seen since the start of the test, not just in this step; each step goes on
        // from the position the one before it left.
        std::vector<int> seenAfter;
    };
    const std::vector<Step> steps = {
        {64, {64}},          // runs at once and already reads the new position
        {64, {64}},          // same value: nothing
        {300, {64, 255}},    // clamped to Max
        {255, {64, 255}},    // the clamped value equals the position: nothing
        {-5, {64, 255, 0}},  // clamped to Min
    };
    for (const Step& step : steps) {
        bar->SetPosition(step.assigned);
        EXPECT_EQ(seen, step.seenAfter) << "after assigning " << step.assigned;
    }
    EXPECT_FALSE(bar->isVisible());  // all of it on a hidden bar
}

TEST_F(TrackBarTest, AssignmentsNestInsideOnChange) {
    auto* other = new TTrackBar(form);
    std::vector<std::string> order;
    other->OnChange = [&](TObject*) { order.push_back("other " + std::to_string(other->Position())); };
    bar->OnChange = [&](TObject*) {
        order.push_back("bar " + std::to_string(bar->Position()));
        // Assigns the other bar in the middle of this handler. Its OnChange has to run before
        // SetPosition returns; a queued notification would put "bar end" ahead of "other 100".
        if (other->Position() < bar->Position()) other->SetPosition(bar->Position());
        order.push_back("bar end");
    };
    bar->SetPosition(100);
    EXPECT_EQ(order, (std::vector<std::string>{"bar 100", "other 100", "bar end"}));
}

TEST_F(TrackBarTest, UserMovesRunOnChangeForEveryNotificationEvenWithoutMovement) {
    EXPECT_EQ(bar->tickPosition(), QSlider::NoTicks);
    form->Show();
    // Key events go to the focused control, and a control takes the focus only in a window that is
    // shown.
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(seen, (std::vector<int>{1}));
    bar->SetPosition(255);
    // The assignment to 255 was itself recorded; clearing leaves only what the key causes.
    seen.clear();
    QTest::keyClick(bar, Qt::Key_Right);  // already at the end: no movement
    EXPECT_EQ(bar->Position(), 255);
    EXPECT_EQ(seen, (std::vector<int>{255}));
}

// The keys of the platform's track bar: the arrows that point up or left and
// Page Up go toward the minimum, whatever Qt's slider does with them.
TEST_F(TrackBarTest, KeysMoveAsOnThePlatformsTrackBar) {
    // Arrows move by 1 and the page keys by 2, cut to 0 and 255: Page Down from 254 would reach
    // 256 and stops at 255, Page Up from 1 stops at 0. Up at 0 moves nothing but still notifies.
    const struct {
        Qt::Key key;
        int from, to;
    } cases[] = {
        {Qt::Key_Up, 100, 99},     {Qt::Key_Left, 100, 99},      {Qt::Key_Down, 100, 101}, {Qt::Key_Right, 100, 101},
        {Qt::Key_PageUp, 100, 98}, {Qt::Key_PageDown, 100, 102}, {Qt::Key_Home, 100, 0},   {Qt::Key_End, 100, 255},
        {Qt::Key_Up, 0, 0},        {Qt::Key_PageDown, 254, 255}, {Qt::Key_PageUp, 1, 0},
    };
    form->Show();
    bar->setFocus();
    for (const auto& c : cases) {
        SCOPED_TRACE(QTest::toString(c.key));
        // Assigning the start position may or may not run OnChange, depending on where the last
        // case ended, so the list is cleared before the key.
        bar->SetPosition(c.from);
        seen.clear();
        QTest::keyClick(bar, c.key);
        EXPECT_EQ(bar->Position(), c.to) << "from " << c.from;
        EXPECT_EQ(seen, (std::vector<int>{c.to})) << "one notification per key";
    }
}

// ---- splitter ----

class SplitterTest : public ControlsTest {
protected:
    // At the start the left control covers x 0 to 199, the splitter 200 to 202, and the right
    // control the remaining 197 pixels of the 400.
    SplitterTest() {
        form->SetClientWidth(400);
        left = new TImage(form);
        left->SetBounds(0, 0, 200, 200);
        left->SetAlign(alLeft);
        splitter = new TSplitter(form);
        splitter->SetAlign(alLeft);
        right = new TImage(form);
        right->SetAlign(alClient);
        form->Show();
    }
    // Drags the splitter by dx pixels with the left button.
    void Drag(int dx) {
        const QPoint start(1, 50);
        QTest::mousePress(splitter, Qt::LeftButton, Qt::NoModifier, start);
        // Built by hand so that the event states the left button as held. It is sent straight to
        // the splitter, because its position lies outside that narrow control.
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(dx, 0)),
                         QPointF(splitter->mapToGlobal(start + QPoint(dx, 0))), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(splitter, &move);
        // Taken before the release, since the line exists only during a drag; -1 stands for no
        // line.
        moveLine = splitter->DragLine() ? splitter->DragLine()->x() : -1;
        widthDuringDrag = left->Width();
        QTest::mouseRelease(splitter, Qt::LeftButton, Qt::NoModifier, start + QPoint(dx, 0));
    }
    TImage* left;
    TSplitter* splitter;
    TImage* right;
    int moveLine = -1;
    int widthDuringDrag = -1;
};

TEST_F(SplitterTest, TheBorderMovesOnReleaseWithAHatchedLineMeanwhile) {
    EXPECT_EQ(splitter->Width(), 3);
    EXPECT_EQ(splitter->cursor().shape(), Qt::SplitHCursor);
    Drag(-50);
    // 200 - 50 = 150. After the release the splitter covers 150 to 152, so the right control
    // starts at 153 and keeps 400 - 153 = 247.
    EXPECT_EQ(moveLine, 150);
    EXPECT_EQ(widthDuringDrag, 200);  // nothing moves before the release
    EXPECT_EQ(left->Width(), 150);
    EXPECT_EQ(splitter->Left(), 150);
    EXPECT_EQ(right->Left(), 153);
    EXPECT_EQ(right->Width(), 247);
    EXPECT_EQ(splitter->DragLine(), nullptr);
}

TEST_F(SplitterTest, KeepsMinSizeOnTheRightAndSnapsTheLeftClosed) {
    struct Case {
        int drag;
        int leftWidth;
    };
    // Client 400: the left control stays within 30 .. 400 - 33 = 367, and a
    // result of 30 or less collapses it.
    for (const Case& c : {Case{500, 367}, Case{-180, 0}, Case{-170, 0}, Case{-169, 31}}) {
        // Back to 200 before each drag, because the last one changed the width. Dragging by 500
        // aims at 700 and is cut to 367; -170 gives 30 and closes the control; -169 gives 31 and
        // leaves it open.
        left->SetWidth(200);
        Drag(c.drag);
        EXPECT_EQ(left->Width(), c.leftWidth) << "drag " << c.drag;
        EXPECT_EQ(right->Width(), 400 - 3 - c.leftWidth);
    }
    // A collapsed control is dragged out again past MinSize.
    left->SetWidth(0);
    Drag(100);
    EXPECT_EQ(left->Width(), 100);
}

// ---- paint box ----

TEST_F(ControlsTest, PaintBoxDrawsAtOnceWhenItsHandlerIsCalledDirectly) {
    auto* box = new TPaintBox(form);
    box->SetBounds(10, 10, 8, 4);
    TBitmap strip;
    strip.SetSize(8, 4);
    // Eight pixels of three bytes make the 24 bytes of a row. All the bytes are equal, so the
    // strip is a plain grey.
    auto fill = [&](std::uint8_t value) {
        for (int y = 0; y < 4; ++y)
            for (int i = 0; i < 24; ++i) strip.ScanLine(y)[i] = value;
    };
    int paints = 0;
    box->OnPaint = [&](TObject*) {
        ++paints;
        box->Canvas()->Draw(0, 0, &strip);
    };
    // Hidden: harmless.
    fill(10);
    box->OnPaint(nullptr);

    form->Show();
    // Lets the first regular paint happen now, so that the counter reset below leaves only the
    // direct call to be counted.
    QApplication::processEvents();
    fill(200);
    paints = 0;
    box->OnPaint(nullptr);  // outside the paint cycle
    EXPECT_EQ(paints, 1);   // the repaint that shows it does not paint again
    // The last pixel of the 8 by 4 box: the whole strip has reached the backing image, which the
    // grab below then finds on the widget.
    EXPECT_EQ(box->Backing().pixelColor(7, 3), QColor(200, 200, 200));
    EXPECT_EQ(box->grab().toImage().pixelColor(0, 0), QColor(200, 200, 200));
}

TEST_F(ControlsTest, ReadOnlyMemoKeepsItsTextButLetsItBeSelected) {
    auto* memo = new TMemo(form);
    memo->SetAlign(alClient);
    memo->SetReadOnly(true);
    memo->SetLines({"Granulon Version 1.0", "second"});
    form->Show();
    memo->setFocus();
    // Neither typing nor Backspace may change the text, while Ctrl+A still has to select it.
    QTest::keyClicks(memo, "xyz");
    QTest::keyClick(memo, Qt::Key_Backspace);
    EXPECT_EQ(memo->Lines(), (std::vector<std::string>{"Granulon Version 1.0", "second"}));
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(memo->textCursor().hasSelection());
}

TEST_F(ControlsTest, LabelsGrowWithTheirCaption) {
    auto* label = new TLabel(form);
    // The width of 32 is too small for the caption, so the label must widen to its size hint while
    // its left edge stays in place.
    label->SetBounds(456, 112, 32, 13);
    label->SetCaption("Color 3-2 : 128");
    EXPECT_EQ(label->Caption(), "Color 3-2 : 128");
    EXPECT_EQ(label->Left(), 456);
    EXPECT_GE(label->Width(), label->sizeHint().width());
}

}  // namespace
}  // namespace granulon
