// The About box through the main window's "?" > "About", on the offscreen
// platform, with the modal run answered from inside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <QClipboard>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "ConversionSettings.h"
#include "Menus.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "ProgramForms.h"
#include "UiTestSupport.h"

namespace granulon {
namespace {

// The memo's full text, one entry per line; comparing the whole vector also catches a missing,
// extra or reordered line.
const std::vector<std::string> kLines = {
    "Granulon Version 1.0",
    "Programmed by the Granulon developers",
    "https://granulon.example.org",
    "granulon@example.org",
};

class AboutBoxTest : public ::testing::Test, protected test::ProgramForms {
protected:
    // Shows the box from the menu; `whileOpen` runs while it is up, then the
    // box is closed with its close box, the only way out it has.
    void ShowAbout(std::function<void()> whileOpen) {
        // Tells a box that opened from a click that did nothing; without it the checks in
        // whileOpen could be skipped unnoticed.
        bool ran = false;
        // Must be set up before the click, because the click returns only once the modal run is
        // over. The callback therefore also has to close the box, or the test would hang.
        test::WhenModal([&](QWidget* modal) {
            EXPECT_EQ(modal, AboutBox);
            ran = true;
            whileOpen();
            AboutBox->close();
        });
        Form1->About1->Click();
        ASSERT_TRUE(ran) << "the box never came up";
        EXPECT_FALSE(AboutBox->isVisible());
    }
};

TEST_F(AboutBoxTest, IsAFixedDialogFilledByItsMemo) {
    EXPECT_EQ(AboutBox->Caption(), "A propos");
    EXPECT_EQ(AboutBox->BorderStyle(), bsDialog);
    EXPECT_EQ(AboutBox->Position(), poScreenCenter);
    EXPECT_EQ(AboutBox->ClientWidth(), 298);
    EXPECT_EQ(AboutBox->ClientHeight(), 213);
    // Equal minimum and maximum sizes leave the user no size to drag to.
    EXPECT_EQ(AboutBox->minimumSize(), AboutBox->maximumSize()) << "the frame cannot be resized";
    const Qt::WindowFlags flags = AboutBox->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);

    EXPECT_EQ(AboutBox->Memo1->Align(), alClient);
    // The same 298 by 213 as the client area, so alClient leaves no margin around the memo.
    EXPECT_EQ(AboutBox->Memo1->geometry(), QRect(0, 0, 298, 213));
    EXPECT_TRUE(AboutBox->Memo1->ReadOnly());
    EXPECT_EQ(AboutBox->Memo1->Lines(), kLines);
    EXPECT_EQ(AboutBox->Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(AboutBox->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(AboutBox->Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(AboutBoxTest, TextCanBeSelectedAndCopiedButNotChanged) {
    // Emptied first, so that the text found at the end can only come from the copy made in the
    // box.
    QGuiApplication::clipboard()->clear();
    ShowAbout([] {
        TMemo* memo = AboutBox->Memo1;
        EXPECT_EQ(memo->geometry(), QRect(0, 0, 298, 213));
        // The keys go to the memo as a user's would, with the focus on it. Each could alter an
        // editable text: typing, a line break, both deletions and a paste.
        memo->setFocus();
        QTest::keyClicks(memo, "typed");
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClick(memo, Qt::Key_Delete);
        QTest::keyClick(memo, Qt::Key_Backspace);
        QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(memo->Lines(), kLines);
        // Selecting all before copying makes the clipboard hold the four lines joined by newlines,
        // without one at the end.
        QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
    });
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              "Granulon Version 1.0\nProgrammed by the Granulon developers\n"
              "https://granulon.example.org\ngranulon@example.org");
    EXPECT_EQ(AboutBox->Memo1->Lines(), kLines);
}

TEST_F(AboutBoxTest, FirstShowingIsCentredLaterOnesWhereTheUserLeftIt) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ShowAbout([&] {
        const QRect outer = AboutBox->frameGeometry();
        // Centred by the outer frame: on a screen 800 wide, a frame 300 wide starts 250 from the
        // left edge. A frame larger than the screen would give a negative offset, which max turns
        // into 0, keeping the top left corner on screen.
        EXPECT_EQ(outer.left(), screen.left() + std::max((screen.width() - outer.width()) / 2, 0));
        EXPECT_EQ(outer.top(), screen.top() + std::max((screen.height() - outer.height()) / 2, 0));
        // A spot away from the centre, so that centring again at a later showing would be noticed.
        AboutBox->move(37, 41);  // as the user drags it
    });
    // The third showing follows one in which nothing moved the box, so the position must also
    // survive a plain open and close.
    for (int showing = 2; showing <= 3; ++showing)
        ShowAbout([&] { EXPECT_EQ(AboutBox->pos(), QPoint(37, 41)) << "showing " << showing; });
}

TEST_F(AboutBoxTest, ClosingChangesNothingInTheProgram) {
    // Leaves the four-shade mode the program starts in, so that a reset to the defaults would show
    // up in the checks below.
    Form1->BlackandWhite1->Click();
    const TConversionSettings before = ConversionSettings;
    ShowAbout([] { EXPECT_EQ(QApplication::activeModalWidget(), AboutBox); });
    EXPECT_EQ(ConversionSettings.FourShades, before.FourShades);
    EXPECT_EQ(ConversionSettings.ThresholdBW, before.ThresholdBW);
    EXPECT_TRUE(Form1->BlackandWhite1->Checked());
    // No modal widget remains, so the main window takes input again.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace granulon
