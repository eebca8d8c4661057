// The application object, forms and the default error display.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include <QGuiApplication>
#include <QAbstractButton>
#include <QMessageBox>
#include <QScreen>
#include <QTest>

#include "Controls.h"
#include "Exceptions.h"
#include "Forms.h"
#include "Menus.h"
#include "UiTestSupport.h"

namespace granulon {
namespace {

using test::MessageBoxRecorder;
using test::WhenModal;

struct FullStopCase {
    const char* message;
    const char* shown;
};

class FullStopRule : public ::testing::TestWithParam<FullStopCase> {};

// The last character is compared with ".", 0x2E. Space (0x20), "!" (0x21), ")" (0x29) and "-"
// (0x2D) lie below it and get nothing; "/" (0x2F), ":" (0x3A) and "?" (0x3F) lie above and get a
// stop. The bytes of an accented letter in UTF-8 are 0x80 or more, so they have to be compared as
// unsigned values.
TEST_P(FullStopRule, AppendsOnlyAfterCharactersAboveTheFullStop) {
    EXPECT_EQ(AddFullStop(GetParam().message), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, FullStopRule,
    ::testing::Values(FullStopCase{"Image bitmap incorrecte", "Image bitmap incorrecte."},
                      FullStopCase{"Code : 5", "Code : 5."}, FullStopCase{"Erreur :", "Erreur :."},
                      FullStopCase{"Vraiment ?", "Vraiment ?."}, FullStopCase{"Fini.", "Fini."},
                      FullStopCase{"Attention !", "Attention !"}, FullStopCase{"(voir plus haut)", "(voir plus haut)"},
                      FullStopCase{"blanc ", "blanc "}, FullStopCase{"trait-", "trait-"},
                      FullStopCase{"barre/", "barre/."}, FullStopCase{"", ""},
                      // A non-ASCII last character is above "." too.
                      FullStopCase{"Mémoire insuffisante pour l'été", "Mémoire insuffisante pour l'été."}));

// A form with a menu item and a button whose handlers do what a test says.
class ProbeForm : public TForm {
public:
    // The controls are created with the form as their owner; the public pointers only give the
    // tests access to them.
    ProbeForm() {
        SetCaption("Probe");
        SetClientWidth(200);
        SetClientHeight(100);
        menu = new TMainMenu(this);
        item = new TMenuItem(this);
        item->SetCaption("Go");
        menu->Items()->Add(item);
        SetMenu(menu);
        ok = new TButton(this);
        ok->SetCaption("OK");
        ok->SetModalResult(mrOk);
        // The two buttons span x 10 to 85 and 90 to 165, inside the 200 pixel client width and
        // without overlap, so a simulated click in the middle of one reaches that one alone.
        ok->SetBounds(10, 10, 75, 25);
        cancel = new TButton(this);
        cancel->SetCaption("Cancel");
        cancel->SetModalResult(mrCancel);
        cancel->SetBounds(90, 10, 75, 25);
    }
    TMainMenu* menu;
    TMenuItem* item;
    TButton* ok;
    TButton* cancel;
};

class ApplicationTest : public ::testing::Test {
protected:
    // The title is set here because the error boxes take their caption from it. Each test gets a
    // fixture, and so an application object, of its own.
    ApplicationTest() { app.SetTitle("Granulon"); }
    TApplication app;
};

TEST_F(ApplicationTest, HandlerExceptionsAreShownWithTheTitleAndTheProgramGoesOn) {
    // Has to exist before a handler throws: it records the box in place of a real one, which would
    // wait for a user.
    MessageBoxRecorder recorder;
    ProbeForm* form = nullptr;
    app.CreateForm(form);
    int runs = 0;
    form->item->OnClick = [&](TObject*) {
        ++runs;
        throw EInvalidGraphic("Image bitmap incorrecte");
    };
    // Triggering the Qt action takes the way of a menu click through Qt's signal code. The
    // exception must be caught below this call, or it would leave trigger() and end the test. The
    // second call shows that the handler still runs after the first failure.
    form->item->Action()->trigger();
    form->item->Action()->trigger();
    EXPECT_EQ(runs, 2);
    ASSERT_EQ(recorder.boxes.size(), 2u);
    EXPECT_EQ(recorder.boxes[0].Caption, "Granulon");
    // The full stop comes from the display; the exception was thrown without one.
    EXPECT_EQ(recorder.boxes[0].Text, "Image bitmap incorrecte.");
    EXPECT_EQ(recorder.boxes[0].Icon, TMessageIcon::Error);
    EXPECT_EQ(recorder.boxes[0].Buttons, (TMsgDlgButtons{mbOK}));
}

TEST_F(ApplicationTest, EachKindOfExceptionReachesTheDisplayAsItShould) {
    struct Case {
        // std::function gives the lambdas, each of a type of its own, one common type for the
        // vector.
        std::function<void()> raise;
        std::optional<std::string> shown;  // nullopt: nothing shown
    };
    // EAbort is the silent one. The other messages pass through the full-stop rule: "plain"
    // becomes "plain.", while "Fini." stays as it is. An int carries no message, so a fixed text
    // stands for it.
    const std::vector<Case> cases = {
        {[] { throw EAbort(); }, std::nullopt},
        {[] { throw Exception("Fini."); }, "Fini."},
        {[] { throw std::bad_alloc(); }, "Mémoire insuffisante."},
        {[] { throw std::runtime_error("plain"); }, "plain."},
        {[] { throw 42; }, "Exception inconnue."},
    };
    for (const Case& c : cases) {
        // A new recorder for each case starts with an empty list, so the count below belongs to
        // this case alone.
        MessageBoxRecorder recorder;
        SafeCall(c.raise);
        if (c.shown) {
            ASSERT_EQ(recorder.boxes.size(), 1u);
            EXPECT_EQ(recorder.boxes[0].Text, *c.shown);
            EXPECT_EQ(recorder.boxes[0].Caption, "Granulon");
        } else {
            EXPECT_TRUE(recorder.boxes.empty());
        }
    }
}

TEST_F(ApplicationTest, TheRealErrorBoxHasAStopIconOneOkButtonAndTheTitle) {
    QString title, text, buttonText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    // Set up before SafeCall, which does not return until the box is closed. The lambda runs while
    // the box is up and copies out what is checked afterwards, when the box may be gone.
    WhenModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // Inside the lambda a failed ASSERT leaves only the lambda, not the test body.
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = static_cast<int>(box->buttons().size());
        if (!box->buttons().isEmpty()) buttonText = box->buttons().first()->text();
        // Return presses the default button and so ends the box; without it SafeCall would go on
        // waiting.
        QTest::keyClick(box, Qt::Key_Return);
    });
    SafeCall([] { throw EFOpenError("Impossible d'ouvrir le fichier /nulle/part.bmp"); });
    EXPECT_EQ(title, "Granulon");
    EXPECT_EQ(text, "Impossible d'ouvrir le fichier /nulle/part.bmp.");
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(buttons, 1);
    EXPECT_EQ(buttonText, "OK");
}

TEST_F(ApplicationTest, FormsAreDestroyedNewestFirstAfterTheirOnDestroy) {
    std::vector<std::string> events;
    TForm *first = nullptr, *second = nullptr, *third = nullptr;
    app.CreateForm(first);
    app.CreateForm(second);
    app.CreateForm(third);
    // The form created first is the main form, and later ones do not take its place.
    EXPECT_EQ(app.MainForm(), first);
    first->OnDestroy = [&](TObject*) { events.push_back("first"); };
    second->OnDestroy = [&](TObject*) { events.push_back("second"); };
    third->OnDestroy = [&](TObject*) { events.push_back("third"); };
    // Called inside the test, while the events list that the handlers write to still exists.
    // Afterwards the three form pointers dangle, so only the list and the application are looked
    // at.
    app.DestroyForms();
    EXPECT_EQ(events, (std::vector<std::string>{"third", "second", "first"}));
    EXPECT_EQ(app.MainForm(), nullptr);
}

// OnCreate runs once the whole derived form exists and the reference is set.
class CreateProbe : public TForm {
public:
    CreateProbe() {
        // Assigned in the constructor because CreateForm runs OnCreate before it returns; a
        // handler set by the test afterwards would come too late. The comparison holds only if
        // CreateForm stores the new form in the reference between construction and OnCreate.
        OnCreate = [this](TObject*) { seenReference = (Reference == this); };
    }
    // Static, so that the handler reads the very variable that the test hands to CreateForm.
    static CreateProbe* Reference;
    bool seenReference = false;
};
CreateProbe* CreateProbe::Reference = nullptr;

TEST_F(ApplicationTest, OnCreateRunsWithTheReferenceAlreadySet) {
    app.CreateForm(CreateProbe::Reference);
    EXPECT_TRUE(CreateProbe::Reference->seenReference);
}

TEST_F(ApplicationTest, RunShowsTheMainWindowAtItsPlaceAndEndsWhenItCloses) {
    ProbeForm* form = nullptr;
    app.CreateForm(form);
    form->SetLeft(197);
    form->SetTop(143);
    bool visibleWhileRunning = false;
    QPoint placed;
    // A zero timer fires only once an event loop runs, so this body is executed inside Run(), when
    // the window should be up.
    QTimer::singleShot(0, [&] {
        visibleWhileRunning = form->isVisible();
        placed = form->pos();
        // Closing the main form is what makes Run() return; without it the test would hang.
        form->Close();
    });
    app.Run();
    EXPECT_TRUE(visibleWhileRunning);
    EXPECT_EQ(placed, QPoint(197, 143));
    EXPECT_TRUE(app.Terminated());
    EXPECT_FALSE(form->isVisible());
}

TEST_F(ApplicationTest, ModalResultsComeFromTheButtonsOrAreCancel) {
    ProbeForm* mainForm = nullptr;
    ProbeForm* dialog = nullptr;
    app.CreateForm(mainForm);
    app.CreateForm(dialog);
    mainForm->Show();

    // OK: the button's ModalResult; while up, the dialog is the modal widget.
    bool mainBlocked = false;
    // ShowModal blocks until the dialog is gone, so the action that ends it has to be arranged
    // beforehand, here and in the three runs below.
    WhenModal([&](QWidget* w) {
        mainBlocked = (w == dialog) && QApplication::activeModalWidget() == dialog;
        QTest::mouseClick(dialog->ok, Qt::LeftButton);
    });
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    EXPECT_TRUE(mainBlocked);
    EXPECT_FALSE(dialog->isVisible());

    // The same dialog is shown again: the mrOk of the run before must not come back as this run's
    // result.
    WhenModal([&](QWidget*) { QTest::mouseClick(dialog->cancel, Qt::LeftButton); });
    EXPECT_EQ(dialog->ShowModal(), mrCancel);

    WhenModal([&](QWidget*) { dialog->close(); });
    EXPECT_EQ(dialog->ShowModal(), mrCancel);

    // Terminating the application has to end a modal loop as well. This comes last because the
    // application is terminated from then on.
    WhenModal([&](QWidget*) { app.Terminate(); });
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
}

TEST_F(ApplicationTest, ScreenCentringAppliesAtTheFirstShowingOnly) {
    ProbeForm* mainForm = nullptr;
    ProbeForm* box = nullptr;
    app.CreateForm(mainForm);
    app.CreateForm(box);
    box->SetBorderStyle(bsDialog);
    box->SetClientWidth(298);
    box->SetClientHeight(213);
    box->SetPosition(poScreenCenter);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();

    QPoint first;
    WhenModal([&](QWidget*) {
        first = box->frameGeometry().topLeft();
        // Moves the box as a user would, so that the second showing can tell a kept position from
        // a new centring.
        box->move(first + QPoint(40, 30));
        box->close();
    });
    box->ShowModal();
    // Half the room left over, truncated, on the whole screen and with the frame counted. On a
    // screen of 800 by 600, a frame of 298 by 213 would stand at (251, 193), and at (291, 223)
    // after the move.
    EXPECT_EQ(first.x(), (screen.width() - box->frameGeometry().width()) / 2);
    EXPECT_EQ(first.y(), (screen.height() - box->frameGeometry().height()) / 2);

    QPoint second;
    WhenModal([&](QWidget*) {
        second = box->frameGeometry().topLeft();
        box->close();
    });
    box->ShowModal();
    EXPECT_EQ(second, first + QPoint(40, 30));
    // A dialog frame has a fixed size.
    EXPECT_EQ(box->minimumSize(), box->maximumSize());
    EXPECT_FALSE(box->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(box->windowFlags() & Qt::WindowMinimizeButtonHint);
}

TEST_F(ApplicationTest, AlignedControlsShareTheClientAreaAndResizeRunsOnResize) {
    ProbeForm* form = nullptr;
    app.CreateForm(form);
    auto* left = new TImage(form);
    // Only the width of 100 survives alLeft; the height of 10 gives way to the full client height,
    // as checked below.
    left->SetBounds(0, 0, 100, 10);
    left->SetAlign(alLeft);
    auto* rest = new TImage(form);
    rest->SetAlign(alClient);
    int resizes = 0;
    form->OnResize = [&](TObject*) { ++resizes; };
    form->Show();
    form->resize(500, form->height());
    QApplication::processEvents();
    // Not an exact count, since showing the form may deliver a resize of its own.
    EXPECT_GT(resizes, 0);
    EXPECT_EQ(form->ClientWidth(), 500);
    EXPECT_EQ(left->Width(), 100);
    EXPECT_EQ(left->Height(), form->ClientHeight());
    // The client control takes what the left one leaves: from 100 on, 500 - 100 = 400 wide.
    EXPECT_EQ(rest->Left(), 100);
    EXPECT_EQ(rest->Width(), 400);
    // Hiding a control gives its strip back at once, without events being processed in between.
    left->SetVisible(false);
    EXPECT_EQ(rest->Left(), 0);
    EXPECT_EQ(rest->Width(), 500);
}

}  // namespace
}  // namespace granulon
