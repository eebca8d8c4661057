#pragma once
// The main menu and its items, on QMenuBar, QMenu and QAction.
//
// Unlike a QAction, a menu item does not check itself when clicked: only its
// handler sets Checked. Radio items among siblings show a bullet and uncheck
// one another. Each level gives its
// visible items access keys automatically: the first letter or digit of the
// caption that no sibling has taken.
#include <string>
#include <vector>

#include <QObject>

#include "Events.h"

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class QWidget;

namespace granulon {

class TMenuItem : public QObject {
public:
    explicit TMenuItem(QObject* owner);
    ~TMenuItem() override;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);  // "-" makes a separator
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);
    bool RadioItem() const { return radioItem_; }
    void SetRadioItem(bool radio);

    TNotifyEvent OnClick;

    void Add(TMenuItem* item);

    // Runs OnClick as a click of the item does.
    void Click();

    QAction* Action() const { return action_; }
    QMenu* SubMenu() const { return subMenu_; }
    // The text shown, with "&" before the automatic access key.
    QString DisplayText() const;

private:
    friend class TMainMenu;
    void AttachContainer(QWidget* container);
    void UpdateAccessKeys();
    void UpdateRadioGroups();
    void SyncCheckMarks();
    void ApplyCheckMark();
    void ApplyText();

    std::string caption_;
    bool visible_ = true, checked_ = false, radioItem_ = false;
    int accessIndex_ = -1;  // index of the access key in the caption
    bool isRoot_ = false;
    TMenuItem* parent_ = nullptr;
    std::vector<TMenuItem*> items_;
    QAction* action_;
    QMenu* subMenu_ = nullptr;            // owned; created with the first child
    QWidget* container_ = nullptr;        // subMenu_, or the menu bar for the root
    QActionGroup* radioGroup_ = nullptr;  // the radio items among the children
};

class TMainMenu : public QObject {
public:
    explicit TMainMenu(QObject* owner);

    // The invisible root whose children are the menu bar's menus.
    TMenuItem* Items() const { return root_; }

    // Puts the menus on a form's menu bar (TForm::SetMenu does this).
    void AttachTo(QMenuBar* bar);

private:
    TMenuItem* root_;
};

}  // namespace granulon
