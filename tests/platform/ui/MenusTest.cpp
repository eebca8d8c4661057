// Menu items: radio groups, check marks only through handlers, access keys.
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include "Forms.h"
#include "Menus.h"

namespace granulon {
namespace {

// Each test gets its own form and empty main menu and adds items through Item. State is compared
// on the item and on its QAction, since program code reads the one and the user sees the other.
class MenusTest : public ::testing::Test {
protected:
    // Sets the caption before the item joins its parent and returns the item, so that calls can be
    // nested to build a submenu in one expression.
    TMenuItem* Item(TMenuItem* parent, const std::string& caption) {
        auto* item = new TMenuItem(&form);
        item->SetCaption(caption);
        parent->Add(item);
        return item;
    }
    TForm form;
    TMainMenu* menu = new TMainMenu(&form);
};

TEST_F(MenusTest, RadioItemsUncheckTheirRadioSiblings) {
    TMenuItem* modes = Item(menu->Items(), "GrayScale");
    TMenuItem* bw = Item(modes, "Black and White");
    TMenuItem* four = Item(modes, "4 Shades");
    TMenuItem* other = Item(modes, "Not a radio item");
    for (TMenuItem* item : {bw, four}) item->SetRadioItem(true);
    // Checked before the radio items change, so that the last look at it shows that neither change
    // touched it.
    other->SetChecked(true);

    four->SetChecked(true);
    EXPECT_TRUE(four->Checked());
    EXPECT_FALSE(bw->Checked());
    bw->SetChecked(true);
    EXPECT_TRUE(bw->Checked());
    EXPECT_FALSE(four->Checked());
    EXPECT_TRUE(other->Checked());  // a plain item is left alone
    // The actions must follow the items, or the menu on screen would show another choice than
    // Checked() reports.
    EXPECT_TRUE(bw->Action()->isChecked());
    EXPECT_FALSE(four->Action()->isChecked());
    // Shown as bullets: the actions sit in an exclusive group.
    ASSERT_NE(bw->Action()->actionGroup(), nullptr);
    EXPECT_TRUE(bw->Action()->actionGroup()->isExclusive());
    EXPECT_EQ(bw->Action()->actionGroup(), four->Action()->actionGroup());
}

// A checkable QAction toggles itself when triggered, so the test looks at the action's mark after
// a click and not only at the handler's count.
TEST_F(MenusTest, AClickRunsTheHandlerButDoesNotCheckTheItem) {
    TMenuItem* options = Item(menu->Items(), "Options");
    TMenuItem* bw = Item(options, "Black and White");
    TMenuItem* four = Item(options, "4 Shades");
    TMenuItem* stretch = Item(options, "Stretch Image1");
    bw->SetRadioItem(true);
    four->SetRadioItem(true);
    four->SetChecked(true);
    int clicks = 0;
    bw->OnClick = [&](TObject*) { ++clicks; };
    stretch->OnClick = [&](TObject*) { ++clicks; };

    bw->Action()->trigger();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(bw->Checked());
    EXPECT_FALSE(bw->Action()->isChecked());
    EXPECT_TRUE(four->Action()->isChecked());

    // Both directions are tried: a click must neither clear a set mark nor set a cleared one. With
    // the first click on bw, these two bring the count to 3.
    stretch->SetChecked(true);
    stretch->Action()->trigger();  // a checked item stays checked
    EXPECT_TRUE(stretch->Action()->isChecked());
    stretch->SetChecked(false);
    stretch->Action()->trigger();
    EXPECT_FALSE(stretch->Action()->isChecked());
    EXPECT_EQ(clicks, 3);

    // A handler that does check its item is what checks it.
    four->OnClick = [&](TObject*) { four->SetChecked(true); };
    // Replaces the counting handler, so the click now checks bw, and the radio rule then unchecks
    // four.
    bw->OnClick = [&](TObject*) { bw->SetChecked(true); };
    bw->Action()->trigger();
    EXPECT_TRUE(bw->Action()->isChecked());
    EXPECT_FALSE(four->Action()->isChecked());
}

// Under Options the keys G, C and S go to the first three captions, so Stretch Image2 finds S
// taken and moves on to t. Levels do not compete: that t is free although Tools uses T in the
// level above. The caption ? has no letter or digit to mark and stays as it is.
TEST_F(MenusTest, EachVisibleItemGetsTheFirstFreeLetterOrDigitOfItsLevel) {
    TMenuItem* file = Item(menu->Items(), "File");
    TMenuItem* tools = Item(menu->Items(), "Tools");
    TMenuItem* options = Item(menu->Items(), "Options");
    TMenuItem* help = Item(menu->Items(), "?");
    TMenuItem* convert = Item(tools, "Convert");
    convert->SetVisible(false);
    TMenuItem* make = Item(tools, "Make BIN File");
    TMenuItem* gray = Item(options, "GrayScale");
    TMenuItem* bw = Item(gray, "Black and White");
    TMenuItem* four = Item(gray, "4 Shades");
    TMenuItem* contrast = Item(options, "Contrast");
    TMenuItem* separator = Item(options, "-");
    TMenuItem* s1 = Item(options, "Stretch Image1");
    TMenuItem* s2 = Item(options, "Stretch Image2");

    struct Case {
        TMenuItem* item;
        const char* text;
    };
    for (const Case& c : {Case{file, "&File"}, Case{tools, "&Tools"}, Case{options, "&Options"}, Case{help, "?"},
                          Case{convert, "Convert"}, Case{make, "&Make BIN File"}, Case{gray, "&GrayScale"},
                          Case{bw, "&Black and White"}, Case{four, "&4 Shades"}, Case{contrast, "&Contrast"},
                          Case{s1, "&Stretch Image1"}, Case{s2, "S&tretch Image2"}}) {
        EXPECT_EQ(c.item->DisplayText().toStdString(), c.text);
        EXPECT_EQ(c.item->Action()->text().toStdString(), c.text);
    }
    EXPECT_TRUE(separator->Action()->isSeparator());
    EXPECT_TRUE(separator->Action()->text().isEmpty());  // a line alone, no "-" beside it
    EXPECT_FALSE(convert->Action()->isVisible());

    // Showing the hidden item gives it a key its visible siblings left free.
    TMenuItem* copy = Item(tools, "Make copy");
    // M belongs to Make BIN File, so the next letter is used; C stays free for Convert, which is
    // still hidden here.
    EXPECT_EQ(copy->DisplayText().toStdString(), "M&ake copy");
    convert->SetVisible(true);
    EXPECT_EQ(convert->DisplayText().toStdString(), "&Convert");
}

TEST_F(MenusTest, TheMenuBarShowsTheTopLevelMenusInOrder) {
    Item(Item(menu->Items(), "File"), "Open");
    Item(Item(menu->Items(), "?"), "About");
    form.SetMenu(menu);
    // A fatal assertion, because the next line dereferences the bar; the size check below guards
    // the indexing in the same way.
    ASSERT_NE(form.MenuBar(), nullptr);
    const auto actions = form.MenuBar()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "&File");
    ASSERT_NE(actions[0]->menu(), nullptr);
    EXPECT_EQ(actions[0]->menu()->actions().first()->text(), "&Open");
    EXPECT_EQ(actions[1]->text(), "?");
}

}  // namespace
}  // namespace granulon
