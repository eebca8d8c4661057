// The file dialogs and the message dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTreeView>

#include "Dialogs.h"
#include "TestSupport.h"
#include "UiTestSupport.h"

namespace granulon {
namespace {

namespace fs = std::filesystem;
using test::MessageBoxRecorder;
using test::ScriptedFileDialogs;
using test::WhenModal;

// The text is split at "|" into pairs, and ";" between patterns becomes a blank, as Qt expects. A
// description that already ends with its pattern in brackets does not get it twice. A description
// without a pattern yields no filter, just like an empty text.
TEST(QtNameFilters, ParsesDescriptionPatternPairs) {
    struct Case {
        const char* filter;
        QStringList expected;
    };
    for (const Case& c :
         {Case{"Bitmap (*.bmp)|*.bmp", {"Bitmap (*.bmp)"}}, Case{"Binary File (*.bin)|*.bin", {"Binary File (*.bin)"}},
          Case{"Pictures|*.bmp;*.ico|All|*.*", {"Pictures (*.bmp *.ico)", "All (*.*)"}}, Case{"", {}},
          Case{"Dangling", {}}}) {
        EXPECT_EQ(QtNameFilters(c.filter), c.expected) << c.filter;
    }
}

TEST(MessageDlg, AnErrorBoxIsCaptionedErreurWithOneOkButton) {
    // Stands in for the real box, so MessageDlg returns without waiting for a user and the request
    // can be looked at.
    MessageBoxRecorder recorder;
    EXPECT_EQ(MessageDlg("Bitmap width must be a multiple of 8.", mtError, {mbOK}, 0), mrOk);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    const TMessageBoxRequest& box = recorder.boxes[0];
    EXPECT_EQ(box.Caption, "Erreur");
    EXPECT_EQ(box.Text, "Bitmap width must be a multiple of 8.");  // no full-stop rule here
    EXPECT_EQ(box.Icon, TMessageIcon::Error);
    EXPECT_EQ(box.Buttons, (TMsgDlgButtons{mbOK}));
    EXPECT_EQ(box.DefaultButton, mbOK);
    // The only button has to serve both Enter and Escape.
    EXPECT_EQ(box.EscapeButton, mbOK);
}

class RealMessageDlg : public ::testing::TestWithParam<int> {};

TEST_P(RealMessageDlg, EnterAndEscapeBothPressOk) {
    QString title, button;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QPoint centreOffset;
    WhenModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        icon = box->icon();
        // The text is taken only when there is exactly one button, so the comparison with "OK"
        // below also checks the count.
        if (box->buttons().size() == 1) button = box->buttons().first()->text();
        const QRect screen = box->screen()->geometry();
        centreOffset = box->geometry().center() - screen.center();
        // The parameter holds the key as an int; the box must close with the same result for both
        // keys.
        QTest::keyClick(box, static_cast<Qt::Key>(GetParam()));
    });
    EXPECT_EQ(MessageDlg("Bitmap width must be a multiple of 8.", mtError, {mbOK}, 0), mrOk);
    EXPECT_EQ(title, "Erreur");
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(button, "OK");
    // One pixel of tolerance, because halving an odd width or height drops a fraction.
    EXPECT_LE(std::abs(centreOffset.x()), 1);
    EXPECT_LE(std::abs(centreOffset.y()), 1);
}

INSTANTIATE_TEST_SUITE_P(Keys, RealMessageDlg, ::testing::Values(int{Qt::Key_Return}, int{Qt::Key_Escape}));

TEST(MessageDlg, AYesNoQuestionAnswersNoOnEscape) {
    TModalResult answer = mrNone;
    // The box has no Cancel button, so Escape has to fall to No. Set up beforehand, as MessageDlg
    // returns only once the box is closed.
    WhenModal([&](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    answer = MessageDlg("Replace it?", mtConfirmation, {mbYes, mbNo}, 0);
    EXPECT_EQ(answer, mrNo);
}

TEST(FileDialogs, TheHookAnswersAndTheNameIsKeptAndOfferedAgain) {
    TOpenDialog dialog(nullptr);
    dialog.SetFilter("Bitmap (*.bmp)|*.bmp");
    // Two scripted answers: the first run gets a name, the second a Cancel.
    ScriptedFileDialogs script({std::string("/tmp/a.bmp"), std::nullopt});
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), "/tmp/a.bmp");
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), "/tmp/a.bmp");  // Cancel keeps the earlier name
    ASSERT_EQ(script.runs.size(), 2u);
    // The name accepted in the first run is what the second one starts with.
    EXPECT_EQ(script.runs[1].offeredName, "/tmp/a.bmp");
    EXPECT_FALSE(script.runs[0].save);
}

class RealFileDialog : public ::testing::Test {
protected:
    // Types a name into the visible file dialog and accepts it.
    void TypeAndAccept(const QString& name, QString* title = nullptr, QStringList* filters = nullptr) {
        // Captures by value, because the lambda runs only later, inside Execute(), when this
        // function has already returned and references to its parameters would dangle. The
        // caller's title and filters must therefore live until Execute() is done.
        WhenModal([=](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            if (title) *title = dialog->windowTitle();
            if (filters) *filters = dialog->nameFilters();
            // The name that Qt's own file dialog gives its input line. A native system dialog has
            // no such child, so the test depends on Qt drawing the dialog.
            auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(edit, nullptr);
            edit->setText(name);
            QTest::keyClick(edit, Qt::Key_Return);
        });
    }
    test::ScratchFolder scratch;
    // Taken from scratch, so it has to be declared after it.
    const fs::path folder = scratch.Path();
};

TEST_F(RealFileDialog, TheOpenDialogAcceptsATypedNameOfAMissingFile) {
    TOpenDialog dialog(nullptr);
    dialog.SetFilter("Bitmap (*.bmp)|*.bmp");
    const fs::path missing = folder / "nothing-here.bmp";
    QStringList filters;
    // Only arranges the typing; the dialog itself comes up in Execute() below.
    TypeAndAccept(QString::fromStdString(missing.string()), nullptr, &filters);
    // No file of that name exists, yet the dialog returns it: reporting the missing file is left
    // to whoever opens it.
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), missing.string());
    EXPECT_EQ(filters, QStringList{"Bitmap (*.bmp)"});
}

TEST_F(RealFileDialog, TheSaveDialogAsksBeforeReplacingAFile) {
    const fs::path existing = folder / "logo.bin";
    // The temporary stream is closed at the end of the statement, so the file is there before the
    // dialog looks for it.
    std::ofstream(existing) << "old";
    TSaveDialog dialog(nullptr);
    dialog.SetFilter("Binary File (*.bin)|*.bin");
    // ofOverwritePrompt is the option this test is about; the file made above gives it a reason to
    // ask.
    dialog.SetOptions({ofOverwritePrompt, ofHideReadOnly, ofEnableSizing});
    bool asked = false;
    WhenModal([&](QWidget* w) {
        auto* fileDialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(fileDialog, nullptr);
        // The question comes up over the file dialog; answer it with Yes.
        WhenModal([&, fileDialog](QWidget* question) {
            // Recorded first and then answered, so the test can tell a dialog that asked from one
            // that simply returned the name.
            asked = qobject_cast<QMessageBox*>(question) != nullptr;
            if (auto* box = qobject_cast<QMessageBox*>(question)) box->button(QMessageBox::Yes)->click();
        });
        auto* edit = fileDialog->findChild<QLineEdit*>("fileNameEdit");
        edit->setText(QString::fromStdString(existing.string()));
        // This key brings up the question, and the call returns only after it was answered. The
        // inner lambda therefore had to be set up before it.
        QTest::keyClick(edit, Qt::Key_Return);
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_TRUE(asked);
    EXPECT_EQ(dialog.FileName(), existing.string());
}

// Once the application object exists, Qt's own dialogs speak the platform's
// French: the save dialog, its question before replacing a file, and the
// same question asked about a name the dialog did not see.
TEST_F(RealFileDialog, TheSaveDialogAndItsQuestionSpeakFrench) {
    // Created before the dialog, since its presence is what switches the texts to French.
    TApplication application;
    const fs::path existing = folder / "logo.bin";
    std::ofstream(existing) << "old";
    TSaveDialog dialog(nullptr);
    dialog.SetFilter("Binary File (*.bin)|*.bin");
    dialog.SetOptions({ofOverwritePrompt, ofHideReadOnly, ofEnableSizing});
    QString title, nameLabel, question, yes, no;
    WhenModal([&](QWidget* w) {
        auto* fileDialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(fileDialog, nullptr);
        title = fileDialog->windowTitle();
        if (auto* label = fileDialog->findChild<QLabel*>("fileNameLabel")) nameLabel = label->text();
        WhenModal([&](QWidget* shown) {
            auto* box = qobject_cast<QMessageBox*>(shown);
            ASSERT_NE(box, nullptr);
            // The three texts are copied before the click, which closes the box.
            question = box->text();
            yes = box->button(QMessageBox::Yes)->text();
            no = box->button(QMessageBox::No)->text();
            box->button(QMessageBox::Yes)->click();
        });
        auto* edit = fileDialog->findChild<QLineEdit*>("fileNameEdit");
        edit->setText(QString::fromStdString(existing.string()));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(title, "Enregistrer sous");
    EXPECT_EQ(nameLabel, "&Nom de fichier :");
    // The dialog's question names just the file, without its folder.
    EXPECT_EQ(question, "Le fichier logo.bin existe déjà\nVoulez-vous l'écraser ?");
    EXPECT_EQ(yes, "&Oui");
    EXPECT_EQ(no, "&Non");
    // Called directly, the question repeats the name as it was given, folder included.
    EXPECT_EQ(ReplaceFileQuestion("/tmp/old.pics/logo.bin"),
              "Le fichier /tmp/old.pics/logo.bin existe déjà\nVoulez-vous l'écraser ?");
}

// The file list writes sizes, types of folders and dates the French way,
// whatever the system's locale: "774 octets", not "774 bytes".
TEST_F(RealFileDialog, TheFileListWritesSizesTypesAndDatesTheFrenchWay) {
    TApplication application;
    // The content is no real picture; only the length matters, and the type shown in the list goes
    // by the extension.
    std::ofstream(folder / "small.bmp") << std::string(774, 'x');
    std::ofstream(folder / "big.bin").close();
    // Sets the length without writing any data: 48 << 20 = 50331648 bytes, which is 48 MiB. The
    // file must already exist, so it is created and closed on the line before.
    fs::resize_file(folder / "big.bin", std::uintmax_t{48} << 20);
    fs::create_directory(folder / "pictures");
    TOpenDialog dialog(nullptr);
    dialog.SetFilter("All (*)|*");
    std::map<QString, QStringList> rows;
    WhenModal([&](QWidget* w) {
        auto* fileDialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(fileDialog, nullptr);
        // The dialog opens somewhere else by default, so it is sent to the scratch folder once it
        // is up.
        fileDialog->setDirectory(QString::fromStdString(folder.string()));
        auto* list = fileDialog->findChild<QTreeView*>("treeView");
        ASSERT_NE(list, nullptr);
        // The folder is read in the background.
        EXPECT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount(list->rootIndex()) == 3; }, 10000));
        QAbstractItemModel* model = list->model();
        for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
            QStringList columns;
            // The columns are name, size, type and date. They are copied as text because the model
            // belongs to the dialog and is not read after it closes.
            for (int column = 0; column < 4; ++column)
                columns << model->index(row, column, list->rootIndex()).data().toString();
            // Keyed by name, so the checks do not depend on how the list is sorted.
            rows[columns[0]] = columns;
        }
        // Ends the dialog as Cancel does, hence the false from Execute() below.
        fileDialog->reject();
    });
    EXPECT_FALSE(dialog.Execute());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows["small.bmp"][1], "774 octets");
    EXPECT_EQ(rows["big.bin"][1], "48,00 Mio");
    EXPECT_EQ(rows["pictures"][1], "");
    EXPECT_EQ(rows["pictures"][2], "Dossier");
    EXPECT_EQ(rows["small.bmp"][2], "image Windows BMP");
    // The expected date comes from the file itself, not from the clock, so a minute that passes
    // during the test does no harm.
    const QDateTime modified = QFileInfo(QString::fromStdString((folder / "small.bmp").string())).lastModified();
    EXPECT_EQ(rows["small.bmp"][3], modified.toString("dd/MM/yyyy HH:mm"));
}

}  // namespace
}  // namespace granulon
