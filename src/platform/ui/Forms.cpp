#include "Forms.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenuBar>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <QtGui/qguiapplication_platform.h>

#if QT_CONFIG(xcb) && defined(GRANULON_WITH_XCB)
#include <xcb/xcb.h>
#endif

#include "Dialogs.h"
#include "Exceptions.h"
#include "Menus.h"

namespace granulon {

TApplication* Application = nullptr;

// ---- TControl -------------------------------------------------------------

TControl::TControl(QWidget& widget, TForm* owner) : widget_(widget), owner_(owner) {
    if (owner_) owner_->AddControl(this);
}

TControl::~TControl() {
    if (owner_) owner_->RemoveControl(this);
}

void TControl::SetAlign(TAlign align) {
    align_ = align;
    if (owner_) owner_->Realign();
}

int TControl::Left() const { return widget_.x(); }
int TControl::Top() const { return widget_.y(); }
int TControl::Width() const { return widget_.width(); }
int TControl::Height() const { return widget_.height(); }

void TControl::SetLeft(int left) { SetBounds(left, Top(), Width(), Height()); }
void TControl::SetTop(int top) { SetBounds(Left(), top, Width(), Height()); }
void TControl::SetWidth(int width) { SetBounds(Left(), Top(), width, Height()); }
void TControl::SetHeight(int height) { SetBounds(Left(), Top(), Width(), height); }

void TControl::SetBounds(int left, int top, int width, int height) {
    widget_.setGeometry(left, top, std::max(width, 0), std::max(height, 0));
    if (owner_ && align_ != alNone) owner_->Realign();
}

void TControl::SetVisible(bool visible) {
    visible_ = visible;
    widget_.setVisible(visible);
    if (owner_ && align_ != alNone) owner_->Realign();
}

// ---- placement on the screen ----------------------------------------------

namespace {

// Where a frame of that outer size lies centred on the primary screen.
std::optional<QPoint> CentredFramePosition(QSize outer) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    const QRect area = screen->geometry();
    return QPoint(area.left() + std::max((area.width() - outer.width()) / 2, 0),
                  area.top() + std::max((area.height() - outer.height()) / 2, 0));
}

#if QT_CONFIG(xcb) && defined(GRANULON_WITH_XCB)
// The connection to the X server when the windows are on one (not on the
// offscreen or Wayland platforms, where the interface exists all the same).
xcb_connection_t* X11Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}
#else
void* X11Connection() { return nullptr; }
#endif

// The frame's margins as the window manager announced them on the window
// (_NET_FRAME_EXTENTS), read from the X server at each call. Qt keeps the
// margins it read once; read between the window's mapping and its framing,
// they stay empty for good, and the window would stay centred by its client
// area. None on other displays, or before the window manager has framed it.
std::optional<QMargins> AnnouncedFrameMargins(QWidget& window) {
#if QT_CONFIG(xcb) && defined(GRANULON_WITH_XCB)
    xcb_connection_t* connection = X11Connection();
    if (!connection || !window.testAttribute(Qt::WA_WState_Created)) return std::nullopt;
    static const xcb_atom_t extents = [connection] {
        const char name[] = "_NET_FRAME_EXTENTS";
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return atom;
    }();
    if (extents == XCB_ATOM_NONE) return std::nullopt;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, static_cast<xcb_window_t>(window.winId()), extents, XCB_ATOM_CARDINAL, 0, 4),
        nullptr);
    std::optional<QMargins> margins;
    if (reply && reply->type == XCB_ATOM_CARDINAL && reply->format == 32 &&
        xcb_get_property_value_length(reply) == 16) {
        const auto* value = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        // left, right, top, bottom
        margins = QMargins(static_cast<int>(value[0]), static_cast<int>(value[2]), static_cast<int>(value[1]),
                           static_cast<int>(value[3]));
    }
    std::free(reply);
    return margins;
#else
    (void)window;
    return std::nullopt;
#endif
}

bool AnnouncesFrames() { return X11Connection() != nullptr; }

// Centring once framed. Under X11 the frame is the one announced, and the
// window is moved until its frame lies where it should: a move places the
// frame or the client area at the point asked depending on what Qt knows of
// the frame by then, so each move corrects what the last one gave, once the
// window has got there. Elsewhere Qt's own frame, once it knows one, is the
// measure. The window manager frames a window some time after it is mapped,
// later still on a busy machine; until then the window is centred by its own
// size, a title bar's height too low.
constexpr int kFramePollMs = 10;
constexpr int kFramePolls = 1000;
constexpr int kMoves = 4;

struct TCentring {
    QPointer<QWidget> window;
    int pollsLeft = kFramePolls;
    int movesLeft = kMoves;
    std::optional<QRect> movedFrom;  // the geometry when the last move was asked, until it changes
};

void CentreOnceFramed(TCentring centring) {
    QWidget* window = centring.window;
    if (!window || !window->isVisible() || centring.pollsLeft-- <= 0) return;
    if (centring.movedFrom && window->geometry() == *centring.movedFrom && centring.pollsLeft % 100 != 0) {
        // The last move has not arrived yet.
    } else if (const std::optional<QMargins> margins = AnnouncedFrameMargins(*window)) {
        centring.movedFrom.reset();
        const std::optional<QPoint> wanted = CentredFramePosition(window->size().grownBy(*margins));
        const QPoint frame = window->geometry().topLeft() - QPoint(margins->left(), margins->top());
        if (!wanted || frame == *wanted || centring.movesLeft-- <= 0) return;
        centring.movedFrom = window->geometry();
        window->move(window->pos() + (*wanted - frame));
    } else if (!centring.movedFrom && window->frameGeometry().width() > window->width() &&
               window->frameGeometry().height() > window->height() && (!AnnouncesFrames() || centring.pollsLeft == 0)) {
        if (const std::optional<QPoint> wanted = CentredFramePosition(window->frameGeometry().size()))
            window->move(*wanted);
        return;
    }
    QTimer::singleShot(kFramePollMs, window, [centring] { CentreOnceFramed(centring); });
}

}  // namespace

void CentreOnScreen(QWidget& window) {
    // Before the window manager has framed the window its own size is the
    // best measure of its outer size there is.
    const std::optional<QMargins> margins = AnnouncedFrameMargins(window);
    const QSize outer =
        margins ? window.size().grownBy(*margins) : window.frameGeometry().size().expandedTo(window.size());
    if (const std::optional<QPoint> wanted = CentredFramePosition(outer)) window.move(*wanted);
}

void CentreWhenFramed(QWidget& window) {
    CentreOnScreen(window);
    TCentring centring;
    centring.window = &window;
    CentreOnceFramed(centring);
}

// ---- TForm ----------------------------------------------------------------

// The client area: reports its size changes to the form, which realigns its
// controls and then runs OnResize, as a window does on every change of size.
class TClientArea : public QWidget {
public:
    explicit TClientArea(TForm* form) : QWidget(form), form_(form) {}

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (form_->destroying_) return;
        form_->Realign();
        FireEvent(form_->OnResize, form_);
    }

private:
    TForm* form_;
};

TForm::TForm() : QWidget(nullptr, Qt::Window) {
    client_ = new TClientArea(this);
    client_->setAutoFillBackground(false);
}

TForm::~TForm() {
    destroying_ = true;
    // The controls unregister from controls_ as they go, so they must go
    // while this object is still whole.
    delete client_;
    client_ = nullptr;
}

std::string TForm::Caption() const { return windowTitle().toStdString(); }
void TForm::SetCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }

void TForm::SetLeft(int left) {
    designedLeft_ = left;
    move(designedLeft_, designedTop_);
}
void TForm::SetTop(int top) {
    designedTop_ = top;
    move(designedLeft_, designedTop_);
}

int TForm::ClientWidth() const { return client_->width(); }
int TForm::ClientHeight() const { return client_->height(); }

void TForm::SetClientWidth(int width) {
    clientWidth_ = width;
    ApplyDesignedSize();
}
void TForm::SetClientHeight(int height) {
    clientHeight_ = height;
    ApplyDesignedSize();
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
    borderStyle_ = style;
    if (style == bsDialog) {
        // A fixed dialog frame: title bar with system menu and close box only.
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowCloseButtonHint);
    } else {
        setWindowFlags(Qt::Window);
    }
    ApplyDesignedSize();
}

void TForm::SetMenu(TMainMenu* menu) {
    menu_ = menu;
    if (!menuBar_) menuBar_ = new QMenuBar(this);
    menuBar_->clear();
    if (menu_) menu_->AttachTo(menuBar_);
    menuBar_->setVisible(menu_ != nullptr);
    ApplyDesignedSize();
}

int TForm::MenuBarHeight() const {
    if (!menuBar_ || !menu_) return 0;
    return menuBar_->sizeHint().height();
}

void TForm::ApplyDesignedSize() {
    const int w = clientWidth_ > 0 ? clientWidth_ : width();
    const int h = (clientHeight_ > 0 ? clientHeight_ : client_->height()) + MenuBarHeight();
    if (borderStyle_ == bsDialog) {
        setFixedSize(w, h);
    } else {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(w, h);
    }
    LayoutFrame();
}

void TForm::LayoutFrame() {
    const int menuHeight = MenuBarHeight();
    if (menuBar_ && menu_) menuBar_->setGeometry(0, 0, width(), menuHeight);
    client_->setGeometry(0, menuHeight, width(), std::max(height() - menuHeight, 0));
    Realign();
}

void TForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!destroying_) LayoutFrame();
}

void TForm::AddControl(TControl* control) { controls_.push_back(control); }

void TForm::RemoveControl(TControl* control) { std::erase(controls_, control); }

void TForm::Realign() {
    if (destroying_ || !client_) return;
    QRect rest(0, 0, client_->width(), client_->height());
    auto place = [](TControl* c, int x, int y, int w, int h) {
        c->Widget().setGeometry(x, y, std::max(w, 0), std::max(h, 0));
    };
    for (TControl* c : controls_) {
        if (c->Align() != alLeft || !c->Visible()) continue;
        place(c, rest.left(), rest.top(), c->Width(), rest.height());
        rest.setLeft(rest.left() + c->Width());
    }
    for (TControl* c : controls_)
        if (c->Align() == alClient && c->Visible()) place(c, rest.left(), rest.top(), rest.width(), rest.height());
}

void TForm::PlaceForShowing() {
    if (shownOnce_) return;  // later showings keep wherever the window was left
    shownOnce_ = true;
    if (position_ == poScreenCenter) CentreOnScreen(*this);
    else move(designedLeft_, designedTop_);
}

void TForm::Show() {
    const bool first = !shownOnce_;
    PlaceForShowing();
    show();
    if (first && position_ == poScreenCenter) CentreWhenFramed(*this);
    raise();
    activateWindow();
}

void TForm::Close() { close(); }

TModalResult TForm::ShowModal() {
    if (modalLoop_ || (Application && Application->Terminated())) return mrCancel;
    modalResult_ = mrNone;
    setWindowModality(Qt::ApplicationModal);
    Show();
    QEventLoop loop;
    modalLoop_ = &loop;
    // The application ending ends every modal showing with mrCancel.
    const auto quitConnection = QObject::connect(qApp, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    if (modalResult_ == mrNone && isVisible()) loop.exec(QEventLoop::DialogExec);
    QObject::disconnect(quitConnection);
    modalLoop_ = nullptr;
    hide();
    setWindowModality(Qt::NonModal);
    const TModalResult result = modalResult_ == mrNone ? mrCancel : modalResult_;
    modalResult_ = result;
    return result;
}

void TForm::SetModalResult(TModalResult result) {
    modalResult_ = result;
    if (modalLoop_ && result != mrNone) {
        hide();
        modalLoop_->exit(0);
    }
}

void TForm::EndModal() {
    if (modalLoop_) modalLoop_->exit(0);
}

void TForm::closeEvent(QCloseEvent* event) {
    event->accept();
    if (modalLoop_) {
        if (modalResult_ == mrNone) modalResult_ = mrCancel;
        modalLoop_->exit(0);
        return;
    }
    if (Application && Application->MainForm() == this) Application->Terminate();
}

void TForm::DoCreate() { FireEvent(OnCreate, this); }
void TForm::DoDestroy() { FireEvent(OnDestroy, this); }

// ---- TApplication ---------------------------------------------------------

namespace {

// The platform speaks French whatever the system's language, in Qt's own
// dialogs (file dialogs, their questions, standard buttons) as in ours (and
// in the graphics layer's messages, Texts.h), and writes numbers, sizes and
// dates the French way. Where Qt's translation is not installed, its English
// texts remain.
void InstallPlatformTranslation() {
    static QPointer<QTranslator> translator;
    if (translator) return;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    translator = new QTranslator(qApp);
    if (translator->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) {
    if (!QCoreApplication::instance()) ownApp_ = std::make_unique<QApplication>(argc, argv);
    Adopt();
}

TApplication::TApplication() { Adopt(); }

void TApplication::Adopt() {
    // The main window's closing ends the program, not the last visible window.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallPlatformTranslation();
    title_ = QCoreApplication::applicationName().toStdString();
    Application = this;
}

TApplication::~TApplication() {
    DestroyForms();
    if (Application == this) Application = nullptr;
}

void TApplication::AdoptForm(std::unique_ptr<TForm> form) {
    if (!mainForm_) mainForm_ = form.get();
    forms_.push_back(std::move(form));
}

void TApplication::Run() {
    if (!mainForm_) return;
    mainForm_->Show();
    if (terminated_) return;
    running_ = true;
    QApplication::exec();
    running_ = false;
}

void TApplication::Terminate() {
    terminated_ = true;
    for (const auto& form : forms_) form->EndModal();
    // Ends the message loop and every nested one (dialogs, message boxes).
    // Outside Run there is no loop to end, and telling Qt to quit then would
    // make every later nested loop return at once.
    if (running_) QCoreApplication::exit(0);
}

void TApplication::DestroyForms() {
    while (!forms_.empty()) {
        forms_.back()->DoDestroy();
        if (forms_.back().get() == mainForm_) mainForm_ = nullptr;
        forms_.pop_back();
    }
}

namespace {

void ShowErrorBox(const std::string& title, const std::string& message) noexcept {
    try {
        TMessageBoxRequest request;
        request.Caption = title;
        request.Text = AddFullStop(message);
        request.Icon = TMessageIcon::Error;
        request.Buttons = {mbOK};
        ShowMessageBox(request);
    } catch (...) {
        // Nothing more can be shown; the message loop goes on regardless.
    }
}

void DisplayCurrentException(const std::string& title) noexcept {
    // A handler that failed in the middle of a drag must not leave the mouse
    // captured by a window the user can no longer reach.
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    try {
        throw;
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        ShowErrorBox(title, e.Message());
    } catch (const std::bad_alloc&) {
        ShowErrorBox(title, "Mémoire insuffisante");
    } catch (const std::exception& e) {
        ShowErrorBox(title, e.what());
    } catch (...) {
        ShowErrorBox(title, "Exception inconnue");
    }
}

}  // namespace

void TApplication::HandleException(TObject*) noexcept { DisplayCurrentException(title_); }

void TApplication::ShowException(const Exception& exception) noexcept { ShowErrorBox(title_, exception.Message()); }

void HandleCurrentException() noexcept {
    if (Application) Application->HandleException(nullptr);
    else DisplayCurrentException(QCoreApplication::applicationName().toStdString());
}

}  // namespace granulon
