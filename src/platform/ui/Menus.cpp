/*
 * Keeps a tree of menu items in step with the Qt actions that draw them. A setter stores its value
 * in the item and then has the parent refresh the whole level, because access keys, radio groups
 * and check marks depend on the siblings; an item without a parent refreshes itself alone. Clicks
 * come back from the action's triggered signal to OnClick.
 */
#include "Menus.h"

#include <set>

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

namespace granulon {

TMenuItem::TMenuItem(QObject* owner) : QObject(owner), action_(new QAction(this)) {
    QObject::connect(action_, &QAction::triggered, this, [this] {
        // QAction has already toggled a checkable item; only the handler may
        // change a check mark, so put every mark of this level back first.
        if (parent_) parent_->SyncCheckMarks();
        else ApplyCheckMark();
        Click();
    });
    ApplyText();
}

// The submenu is created without a Qt parent, so it has to be deleted here; the action is a child
// of this object and goes with it.
TMenuItem::~TMenuItem() { delete subMenu_; }

void TMenuItem::SetCaption(const std::string& caption) {
    caption_ = caption;
    action_->setSeparator(caption_ == "-");
    // A new caption can take or free a letter, so the keys of all siblings are worked out again.
    if (parent_) parent_->UpdateAccessKeys();
    else ApplyText();
}

void TMenuItem::SetVisible(bool visible) {
    visible_ = visible;
    if (parent_) parent_->UpdateAccessKeys();
    else ApplyText();
}

void TMenuItem::SetChecked(bool checked) {
    if (checked_ == checked) return;
    checked_ = checked;
    if (checked_ && radioItem_ && parent_) {
        // Siblings are cleared in their fields, not through SetChecked, so that one SyncCheckMarks
        // afterwards shows the whole change. Unchecking a radio item checks no other.
        for (TMenuItem* sibling : parent_->items_)
            if (sibling != this && sibling->radioItem_) sibling->checked_ = false;
    }
    if (parent_) parent_->SyncCheckMarks();
    else ApplyCheckMark();
}

void TMenuItem::SetRadioItem(bool radio) {
    radioItem_ = radio;
    if (parent_) {
        parent_->UpdateRadioGroups();
        parent_->SyncCheckMarks();
    } else {
        ApplyCheckMark();
    }
}

// Links the item into the tree without taking ownership, which stays with the owner given to its
// constructor. A root not yet attached has no container; its items reach the menu bar later,
// through AttachContainer.
void TMenuItem::Add(TMenuItem* item) {
    item->parent_ = this;
    items_.push_back(item);
    if (!isRoot_ && !subMenu_) {
        subMenu_ = new QMenu;
        action_->setMenu(subMenu_);
        container_ = subMenu_;
    }
    if (container_) container_->addAction(item->action_);
    UpdateAccessKeys();
    UpdateRadioGroups();
    SyncCheckMarks();
}

void TMenuItem::Click() { FireEvent(OnClick, this); }

void TMenuItem::AttachContainer(QWidget* container) {
    container_ = container;
    for (TMenuItem* item : items_) container_->addAction(item->action_);
}

// With the access key at index 0, "R&D" becomes "&R&&D": one ampersand marks the key, and the
// caption's own is doubled so that Qt prints it. An index of -1 adds no marker.
QString TMenuItem::DisplayText() const {
    const QString caption = QString::fromStdString(caption_);
    QString text;
    for (int i = 0; i < caption.size(); ++i) {
        if (i == accessIndex_) text += QLatin1Char('&');
        text += caption.at(i);
        if (caption.at(i) == QLatin1Char('&')) text += QLatin1Char('&');  // a literal ampersand
    }
    return text;
}

void TMenuItem::ApplyText() {
    // A separator shows as a line alone; some styles would print its "-" beside it.
    action_->setText(caption_ == "-" ? QString() : DisplayText());
    action_->setVisible(visible_);
    if (subMenu_) subMenu_->setTitle(DisplayText());
}

// Gives out keys in item order, ignoring case: "Open", "Options", "Quit" get O, P and Q, since the
// O of "Options" is taken. Hidden items and separators reserve nothing, and an item with no free
// letter or digit stays at -1.
void TMenuItem::UpdateAccessKeys() {
    std::set<char32_t> taken;
    for (TMenuItem* item : items_) {
        item->accessIndex_ = -1;
        if (!item->visible_ || item->caption_ == "-") continue;
        const QString caption = QString::fromStdString(item->caption_);
        for (int i = 0; i < caption.size(); ++i) {
            const QChar c = caption.at(i);
            if (!c.isLetterOrNumber()) continue;
            if (taken.insert(c.toUpper().unicode()).second) {
                item->accessIndex_ = i;
                break;
            }
        }
    }
    // Every item is written again, as one change can shift the keys of the items after it.
    for (TMenuItem* item : items_) item->ApplyText();
}

void TMenuItem::UpdateRadioGroups() {
    for (TMenuItem* item : items_) {
        if (item->radioItem_) {
            if (!radioGroup_) {
                radioGroup_ = new QActionGroup(this);
                // Exclusive enough for the style to draw bullets, while the
                // marks themselves stay under SetChecked's control.
                radioGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
            }
            if (item->action_->actionGroup() != radioGroup_) radioGroup_->addAction(item->action_);
        } else if (QActionGroup* group = item->action_->actionGroup()) {
            group->removeAction(item->action_);
        }
    }
}

void TMenuItem::SyncCheckMarks() {
    // Clear before set, so that an exclusive group never unchecks the item
    // that is meant to stay checked.
    for (TMenuItem* item : items_)
        if (!item->checked_) item->ApplyCheckMark();
    for (TMenuItem* item : items_)
        if (item->checked_) item->ApplyCheckMark();
}

// A plain item is checkable only while checked, but a radio item stays so when unchecked. Qt may
// thus toggle it on a click, which the handler in the constructor undoes.
void TMenuItem::ApplyCheckMark() {
    action_->setCheckable(checked_ || radioItem_);
    action_->setChecked(checked_);
}

// The root flag is set before any Add, which would otherwise build a submenu for the root instead
// of using the menu bar.
TMainMenu::TMainMenu(QObject* owner) : QObject(owner), root_(new TMenuItem(this)) { root_->isRoot_ = true; }

void TMainMenu::AttachTo(QMenuBar* bar) { root_->AttachContainer(bar); }

}  // namespace granulon
