#pragma once
// The controls the forms are built from. Each is a Qt widget and a TControl;
// its form is its owner and parent.
#include <string>
#include <vector>

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QWidget>

#include "Bitmap.h"
#include "Forms.h"
#include "Picture.h"

namespace granulon {

// A view of a bitmap as a QImage. 24-bit and 32-bit bitmaps (and 1 and 8
// bits, with their palette) are wrapped without copying the pixels: the view
// is valid while the bitmap keeps its size and format. 4-bit bitmaps, which
// Qt has no format for, are converted.
QImage BitmapImage(const TBitmap& bitmap);

// Shows a TPicture. With Stretch the picture fills the pane, aspect ratio
// ignored; otherwise it is drawn at its own size, at the top-left corner or,
// with Center, centred (the offset rounded toward zero, so a larger picture
// is cut equally on both sides). The window colour shows elsewhere.
class TImage : public QWidget, public TControl {
public:
    explicit TImage(TForm* owner);

    TPicture& Picture() { return picture_; }
    const TPicture& Picture() const { return picture_; }

    bool Center() const { return center_; }
    void SetCenter(bool center);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool stretch);

    // Code that changed the picture asks for a repaint: Invalidate schedules
    // it, Repaint paints at once.
    void Invalidate() { update(); }
    void Repaint() { repaint(); }

    // Where the picture is drawn within the pane.
    QRect PictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TPicture picture_;
    bool center_ = false;
    bool stretch_ = false;
};

// Moves the border between the aligned control on its left and the rest.
// While the left button drags it, a hatched line shows where the border
// will go; on release the left control takes its new width, kept between
// 30 pixels and what leaves 30 pixels for the other side. A border dropped
// within 30 pixels of the left control's edge collapses that control to zero
// width.
class TSplitter : public QWidget, public TControl {
public:
    explicit TSplitter(TForm* owner);

    void SetBeveled(bool beveled);

    // The width the left control gets when the border is dropped after
    // moving `delta` pixels to the right (negative: to the left).
    int NewSizeFor(int delta) const;
    // The hatched line shown while dragging (null when not dragging).
    QWidget* DragLine() const { return dragLine_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TControl* ResizedControl() const;
    void EndDrag(bool apply);

    static constexpr int kMinSize = 30;
    bool beveled_ = false;
    bool dragging_ = false;
    int pressX_ = 0;
    int delta_ = 0;
    QWidget* dragLine_ = nullptr;
};

enum TTrackBarOrientation { trHorizontal, trVertical };

// A horizontal slider, 0 to 255 by default, without tick marks.
// SetPosition clamps to Min..Max, does nothing when that equals the current
// position, and otherwise stores it and runs OnChange before returning,
// whether the bar is visible or not. A move by the user runs OnChange for
// every scroll notification, also those that leave the position unchanged.
class TTrackBar : public QSlider, public TControl {
public:
    explicit TTrackBar(TForm* owner);

    int Position() const { return value(); }
    void SetPosition(int position);
    int Min() const { return minimum(); }
    int Max() const { return maximum(); }
    void SetMax(int max);
    void SetOrientation(TTrackBarOrientation orientation);
    void SetFrequency(int frequency) { setTickInterval(frequency); }
    void SetTabOrder(int) {}

    TNotifyEvent OnChange;

    // Where the thumb is drawn, in the bar's own coordinates.
    QRect ThumbRect() const;

protected:
    void initStyleOption(QStyleOptionSlider* option) const override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Changed() { FireEvent(OnChange, this); }
    bool assigning_ = false;
};

class TLabel : public QLabel, public TControl {
public:
    explicit TLabel(TForm* owner);
    std::string Caption() const { return text().toStdString(); }
    void SetCaption(const std::string& caption);
};

class TPaintBox;

// Drawing on a paint box. Inside the paint cycle it draws the frame being
// painted; called directly, it draws onto the visible box at once.
class TCanvas {
public:
    explicit TCanvas(TPaintBox& box) : box_(box) {}
    // Draws the bitmap unscaled with its top-left corner at (x, y).
    void Draw(int x, int y, const TBitmap* bitmap);
    void Draw(int x, int y, const TBitmap& bitmap) { Draw(x, y, &bitmap); }

private:
    TPaintBox& box_;
};

// A surface painted by its OnPaint handler, which draws through Canvas.
// The box keeps what was drawn in a backing image that its paint event shows,
// so a handler run outside the paint cycle shows at once when the box is
// visible and is harmless when it is hidden.
class TPaintBox : public QWidget, public TControl {
public:
    explicit TPaintBox(TForm* owner);

    TCanvas* Canvas() { return &canvas_; }
    TNotifyEvent OnPaint;

    // What the box shows (tests look at it).
    const QImage& Backing() const { return backing_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class TCanvas;
    void EnsureBacking();

    TCanvas canvas_;
    QImage backing_;
    bool inPaint_ = false;   // OnPaint is running inside the paint event
    bool blitOnly_ = false;  // a repaint that only shows what was drawn
};

// A push button; a ModalResult other than mrNone closes a modal form with it.
class TButton : public QPushButton, public TControl {
public:
    explicit TButton(TForm* owner);
    std::string Caption() const { return text().toStdString(); }
    void SetCaption(const std::string& caption);
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult result) { modalResult_ = result; }
    void SetTabOrder(int) {}

    TNotifyEvent OnClick;

private:
    TModalResult modalResult_ = mrNone;
};

// A lowered box, the one shape the forms draw.
class TBevel : public QFrame, public TControl {
public:
    explicit TBevel(TForm* owner);
};

// A multi-line text box; ReadOnly keeps its text selectable and copyable.
class TMemo : public QPlainTextEdit, public TControl {
public:
    explicit TMemo(TForm* owner);
    void SetLines(const std::vector<std::string>& lines);
    std::vector<std::string> Lines() const;
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool readOnly);
    void SetTabOrder(int) {}
};

}  // namespace granulon
