#include "Controls.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

namespace granulon {

namespace {

QWidget* ParentFor(TForm* owner) { return owner ? owner->ClientArea() : nullptr; }

QList<QRgb> ColorTable(const TBitmap& bitmap, int size) {
    QList<QRgb> table(size, qRgb(0, 0, 0));
    const auto& palette = bitmap.Palette();
    for (int i = 0; i < size && i < static_cast<int>(palette.size()); ++i) {
        const TRGBQuad& q = palette[static_cast<std::size_t>(i)];
        table[i] = qRgb(q.Red, q.Green, q.Blue);
    }
    return table;
}

}  // namespace

QImage BitmapImage(const TBitmap& bitmap) {
    if (bitmap.Empty()) return QImage();
    const int w = bitmap.Width(), h = bitmap.Height();
    const auto stride = static_cast<qsizetype>(bitmap.BytesPerLine());
    switch (bitmap.PixelFormat()) {
        case TPixelFormat::pf24bit: return QImage(bitmap.ScanLine(0), w, h, stride, QImage::Format_BGR888);
        case TPixelFormat::pf32bit: return QImage(bitmap.ScanLine(0), w, h, stride, QImage::Format_RGB32);
        case TPixelFormat::pf8bit:
        case TPixelFormat::pf1bit: {
            // The non-const constructor, so that setting the colour table does
            // not copy the pixels; the view never writes to them.
            const bool mono = bitmap.PixelFormat() == TPixelFormat::pf1bit;
            QImage image(const_cast<uchar*>(bitmap.ScanLine(0)), w, h, stride,
                         mono ? QImage::Format_Mono : QImage::Format_Indexed8);
            image.setColorTable(ColorTable(bitmap, mono ? 2 : 256));
            return image;
        }
        case TPixelFormat::pf4bit: {
            QImage image(w, h, QImage::Format_Indexed8);
            if (image.isNull()) return image;
            image.setColorTable(ColorTable(bitmap, 16));
            for (int y = 0; y < h; ++y) {
                const std::uint8_t* in = bitmap.ScanLine(y);
                uchar* out = image.scanLine(y);
                for (int x = 0; x < w; ++x)
                    out[x] = static_cast<uchar>((x % 2 == 0 ? in[x / 2] >> 4 : in[x / 2]) & 0x0F);
            }
            return image;
        }
    }
    return QImage();
}

// ---- TImage ---------------------------------------------------------------

TImage::TImage(TForm* owner) : QWidget(ParentFor(owner)), TControl(*this, owner) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TImage::SetCenter(bool center) {
    if (center_ == center) return;
    center_ = center;
    update();
}

void TImage::SetStretch(bool stretch) {
    if (stretch_ == stretch) return;
    stretch_ = stretch;
    update();
}

QRect TImage::PictureRect() const {
    if (stretch_) return rect();
    const int pw = picture_.Width(), ph = picture_.Height();
    if (!center_) return QRect(0, 0, pw, ph);
    // Integer division truncates toward zero, as the placement requires.
    return QRect((width() - pw) / 2, (height() - ph) / 2, pw, ph);
}

void TImage::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().window());
    // Only bitmaps carry pixels here; asking an icon or metafile picture for
    // its bitmap would replace it with an empty one.
    if (picture_.Kind() != TGraphicKind::Bitmap && picture_.Kind() != TGraphicKind::None) return;
    try {
        const QImage image = BitmapImage(picture_.Bitmap());
        if (image.isNull()) return;
        if (stretch_) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.drawImage(rect(), image);
        } else {
            painter.drawImage(PictureRect().topLeft(), image);
        }
    } catch (...) {
        // A picture that cannot be shown leaves the pane blank; an error box
        // raised from inside a paint would only be painted over again.
    }
}

// ---- TSplitter ------------------------------------------------------------

namespace {

class TDragLine : public QWidget {
public:
    explicit TDragLine(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QBrush(Qt::black, Qt::Dense4Pattern));
    }
};

}  // namespace

TSplitter::TSplitter(TForm* owner) : QWidget(ParentFor(owner)), TControl(*this, owner) {
    setCursor(Qt::SplitHCursor);
    resize(3, height());
}

void TSplitter::SetBeveled(bool beveled) {
    beveled_ = beveled;
    update();
}

TControl* TSplitter::ResizedControl() const {
    if (!Owner()) return nullptr;
    TControl* found = nullptr;
    for (TControl* c : Owner()->Controls()) {
        if (c == this) break;
        if (c->Align() == alLeft && c->Visible()) found = c;
    }
    return found;
}

int TSplitter::NewSizeFor(int delta) const {
    const TControl* control = ResizedControl();
    if (!control) return 0;
    const int maxSize = Owner()->ClientWidth() - control->Left() - Width() - kMinSize;
    int size = std::min(control->Width() + delta, maxSize);
    size = std::max(size, kMinSize);
    if (size <= kMinSize) size = 0;  // snaps closed
    return size;
}

void TSplitter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    if (beveled_ && width() >= 2) {
        painter.setPen(palette().light().color());
        painter.drawLine(0, 0, 0, height() - 1);
        painter.setPen(palette().dark().color());
        painter.drawLine(width() - 1, 0, width() - 1, height() - 1);
    }
}

void TSplitter::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !ResizedControl()) return QWidget::mousePressEvent(event);
    dragging_ = true;
    pressX_ = qRound(event->globalPosition().x());
    delta_ = 0;
    dragLine_ = new TDragLine(parentWidget());
    dragLine_->setGeometry(ResizedControl()->Left() + NewSizeFor(0), y(), Width(), height());
    dragLine_->show();
    dragLine_->raise();
}

void TSplitter::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return QWidget::mouseMoveEvent(event);
    delta_ = qRound(event->globalPosition().x()) - pressX_;
    if (dragLine_) dragLine_->move(ResizedControl()->Left() + NewSizeFor(delta_), y());
}

void TSplitter::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    delta_ = qRound(event->globalPosition().x()) - pressX_;
    EndDrag(true);
}

void TSplitter::EndDrag(bool apply) {
    dragging_ = false;
    delete dragLine_;
    dragLine_ = nullptr;
    if (!apply) return;
    if (TControl* control = ResizedControl()) control->SetWidth(NewSizeFor(delta_));
}

// ---- TTrackBar ------------------------------------------------------------

TTrackBar::TTrackBar(TForm* owner) : QSlider(Qt::Horizontal, ParentFor(owner)), TControl(*this, owner) {
    setRange(0, 255);
    setValue(0);
    setTickPosition(QSlider::NoTicks);
    setSingleStep(1);
    setPageStep(2);
    connect(this, &QAbstractSlider::valueChanged, this, [this] {
        if (!assigning_) Changed();
    });
    // A user action that leaves the position where it was produces no
    // valueChanged; the control's scroll notification still comes.
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderNoAction && sliderPosition() == value()) Changed();
    });
    connect(this, &QAbstractSlider::sliderReleased, this, [this] { Changed(); });
}

void TTrackBar::SetPosition(int position) {
    position = std::clamp(position, minimum(), std::max(minimum(), maximum()));
    if (position == value()) return;
    assigning_ = true;
    setValue(position);
    assigning_ = false;
    Changed();
}

// A horizontal bar keeps its channel and thumb along its top edge, as the
// native control does, whatever height it was given: forms place a bar's
// label level with its top and stack bars closer than their height, so a
// thumb drawn in the middle would sit under the next bar, out of the mouse's
// reach.
void TTrackBar::initStyleOption(QStyleOptionSlider* option) const {
    QSlider::initStyleOption(option);
    if (orientation() == Qt::Horizontal) {
        const int thickness = style()->pixelMetric(QStyle::PM_SliderThickness, option, this);
        option->rect.setHeight(std::min(option->rect.height(), thickness));
    }
}

// The platform's track bar puts its minimum at the top or left end and moves
// toward it with Up, Left and Page Up; Qt's slider reads Up and Page Up as
// "more". Each key is one scroll notification, as with the mouse.
void TTrackBar::keyPressEvent(QKeyEvent* event) {
    SliderAction action = SliderNoAction;
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Left: action = SliderSingleStepSub; break;
        case Qt::Key_Down:
        case Qt::Key_Right: action = SliderSingleStepAdd; break;
        case Qt::Key_PageUp: action = SliderPageStepSub; break;
        case Qt::Key_PageDown: action = SliderPageStepAdd; break;
        case Qt::Key_Home: action = SliderToMinimum; break;
        case Qt::Key_End: action = SliderToMaximum; break;
        default: return QSlider::keyPressEvent(event);
    }
    triggerAction(action);
    event->accept();
}

QRect TTrackBar::ThumbRect() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

void TTrackBar::SetMax(int max) {
    const int before = value();
    assigning_ = true;
    setMaximum(max);
    assigning_ = false;
    if (value() != before) Changed();
}

void TTrackBar::SetOrientation(TTrackBarOrientation orientation) {
    setOrientation(orientation == trHorizontal ? Qt::Horizontal : Qt::Vertical);
}

// ---- TLabel ---------------------------------------------------------------

TLabel::TLabel(TForm* owner) : QLabel(ParentFor(owner)), TControl(*this, owner) {}

void TLabel::SetCaption(const std::string& caption) {
    setText(QString::fromStdString(caption));
    // Labels size themselves to their text, growing from their left edge.
    resize(sizeHint());
}

// ---- TPaintBox ------------------------------------------------------------

TPaintBox::TPaintBox(TForm* owner) : QWidget(ParentFor(owner)), TControl(*this, owner), canvas_(*this) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPaintBox::EnsureBacking() {
    if (backing_.size() == size()) return;
    backing_ = QImage(size(), QImage::Format_RGB32);
    if (!backing_.isNull()) backing_.fill(palette().window().color());
}

void TPaintBox::paintEvent(QPaintEvent*) {
    EnsureBacking();
    if (!blitOnly_) {
        inPaint_ = true;
        FireEvent(OnPaint, this);
        inPaint_ = false;
    }
    QPainter painter(this);
    painter.drawImage(0, 0, backing_);
}

void TCanvas::Draw(int x, int y, const TBitmap* bitmap) {
    if (!bitmap) return;
    box_.EnsureBacking();
    if (box_.backing_.isNull()) return;
    const QImage image = BitmapImage(*bitmap);
    if (image.isNull()) return;
    {
        QPainter painter(&box_.backing_);
        painter.drawImage(x, y, image);
    }
    // Drawn outside the paint cycle: show it now, as drawing on a window does.
    if (!box_.inPaint_ && box_.isVisible()) {
        box_.blitOnly_ = true;
        box_.repaint();
        box_.blitOnly_ = false;
    }
}

// ---- TButton --------------------------------------------------------------

TButton::TButton(TForm* owner) : QPushButton(ParentFor(owner)), TControl(*this, owner) {
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] {
        FireEvent(OnClick, this);
        if (modalResult_ != mrNone && Owner()) Owner()->SetModalResult(modalResult_);
    });
}

void TButton::SetCaption(const std::string& caption) { setText(QString::fromStdString(caption)); }

// ---- TBevel ---------------------------------------------------------------

TBevel::TBevel(TForm* owner) : QFrame(ParentFor(owner)), TControl(*this, owner) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
}

// ---- TMemo ----------------------------------------------------------------

TMemo::TMemo(TForm* owner) : QPlainTextEdit(ParentFor(owner)), TControl(*this, owner) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

void TMemo::SetReadOnly(bool readOnly) {
    setReadOnly(readOnly);
    // Read-only text stays selectable and copyable, by mouse and keyboard.
    if (readOnly) setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void TMemo::SetLines(const std::vector<std::string>& lines) {
    QStringList list;
    for (const auto& line : lines) list << QString::fromStdString(line);
    setPlainText(list.join(QLatin1Char('\n')));
}

std::vector<std::string> TMemo::Lines() const {
    std::vector<std::string> lines;
    const QString text = toPlainText();
    if (text.isEmpty()) return lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) lines.push_back(line.toStdString());
    return lines;
}

}  // namespace granulon
