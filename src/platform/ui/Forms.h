#pragma once
// Forms and the application object.
//
// A TForm is a top-level window whose client area lays out its controls by
// their Align property, in the order the controls were created, the way a
// form description places them. TApplication owns the forms, runs the
// message loop until the main window closes and is the default error display.
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "Events.h"
#include "Exceptions.h"  // AddFullStop, for the error box

class QApplication;
class QEventLoop;
class QMenuBar;

namespace granulon {

class Exception;
class TForm;
class TMainMenu;

// Modal results as the forms and message boxes return them.
using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;

// Centres a top-level window on the primary screen by its outer size.
void CentreOnScreen(QWidget& window);
// Centres a window just shown, and again once the window manager has framed
// it, so that the frame is centred, not the client area.
void CentreWhenFramed(QWidget& window);

// The forms stack panes from the left and give the rest to one client pane.
enum TAlign { alNone, alLeft, alClient };
enum TFormBorderStyle { bsSizeable, bsDialog };
enum TPosition { poDesigned, poScreenCenter };

// What every visual control has, beside the Qt widget it is. A control is
// created with its form as owner, lives in the form's client area and is
// destroyed with the form.
class TControl {
public:
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);

    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int left);
    void SetTop(int top);
    void SetWidth(int width);
    void SetHeight(int height);
    void SetBounds(int left, int top, int width, int height);

    bool Visible() const { return visible_; }
    void SetVisible(bool visible);

    TForm* Owner() const { return owner_; }
    QWidget& Widget() const { return widget_; }

protected:
    TControl(QWidget& widget, TForm* owner);
    virtual ~TControl();

private:
    QWidget& widget_;
    TForm* owner_;
    TAlign align_ = alNone;
    // Kept apart from QWidget::isVisible(), which is false for every control
    // of a hidden form: Visible is the control's own setting.
    bool visible_ = true;
};

class TForm : public QWidget {
public:
    TForm();
    ~TForm() override;

    std::string Caption() const;
    void SetCaption(const std::string& caption);

    // Designed placement: Left and Top place the window's frame; the client
    // size is the area below the menu bar, where the controls live.
    void SetLeft(int left);
    void SetTop(int top);
    int ClientWidth() const;
    int ClientHeight() const;
    void SetClientWidth(int width);
    void SetClientHeight(int height);

    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle style);
    TPosition Position() const { return position_; }
    void SetPosition(TPosition position) { position_ = position; }

    TMainMenu* Menu() const { return menu_; }
    void SetMenu(TMainMenu* menu);
    QMenuBar* MenuBar() const { return menuBar_; }

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnResize;

    // Shows the form, keeps every other window of the application disabled
    // until it closes, and returns its modal result: the ModalResult of the
    // button that closed it, mrCancel when it was closed any other way or the
    // application is ending.
    TModalResult ShowModal();
    TModalResult ModalResult() const { return modalResult_; }
    // While modal, a result other than mrNone closes the form.
    void SetModalResult(TModalResult result);

    void Show();
    void Close();
    // Ends a modal showing with mrCancel (unless a result is already set).
    void EndModal();

    // The controls, in the order they were created.
    const std::vector<TControl*>& Controls() const { return controls_; }
    // The widget that holds the controls.
    QWidget* ClientArea() const { return client_; }
    // Lays out the aligned controls again; controls call it when they change.
    void Realign();

    // Run by the application object right after construction and right before
    // destruction, when the whole form (derived class included) exists.
    void DoCreate();
    void DoDestroy();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TControl;
    friend class TClientArea;
    void AddControl(TControl* control);
    void RemoveControl(TControl* control);
    void LayoutFrame();
    void ApplyDesignedSize();
    void PlaceForShowing();
    int MenuBarHeight() const;

    QWidget* client_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    TMainMenu* menu_ = nullptr;
    std::vector<TControl*> controls_;
    TFormBorderStyle borderStyle_ = bsSizeable;
    TPosition position_ = poDesigned;
    bool shownOnce_ = false;
    bool destroying_ = false;
    int designedLeft_ = 0, designedTop_ = 0;
    int clientWidth_ = 0, clientHeight_ = 0;
    TModalResult modalResult_ = mrNone;
    QEventLoop* modalLoop_ = nullptr;
};

class TApplication {
public:
    // Uses the running QApplication, or creates one from the program's
    // arguments and owns it. Makes itself the global Application.
    TApplication(int& argc, char** argv);
    TApplication();
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    void Initialize() {}

    // Labels the program and captions the default error box.
    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }

    // Creates a form owned by the application; the first one created becomes
    // the main window. The reference is set before OnCreate runs.
    template <class T>
    void CreateForm(T*& reference) {
        auto form = std::make_unique<T>();
        reference = form.get();
        AdoptForm(std::move(form));
        reference->DoCreate();
    }

    TForm* MainForm() const { return mainForm_; }

    // Shows the main window at its designed place and runs the message loop
    // until the main window closes (or Terminate is called).
    void Run();
    void Terminate();
    bool Terminated() const { return terminated_; }

    // The default error display for the exception being handled: EAbort is
    // dropped, anything else shown by ShowException. Never throws.
    void HandleException(TObject* sender) noexcept;
    // The error box: the message with the full-stop rule, captioned with the
    // title, a stop icon and one OK button.
    void ShowException(const Exception& exception) noexcept;

    // Destroys the forms, the most recently created first, each after its
    // OnDestroy has run. The destructor does it too.
    void DestroyForms();

private:
    void Adopt();
    void AdoptForm(std::unique_ptr<TForm> form);

    std::unique_ptr<QApplication> ownApp_;
    std::vector<std::unique_ptr<TForm>> forms_;
    TForm* mainForm_ = nullptr;
    std::string title_;
    bool terminated_ = false;
    bool running_ = false;
};

extern TApplication* Application;

}  // namespace granulon
