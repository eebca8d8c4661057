/*
 * Keeps an action and its list pointing at each other, and runs the action's handler when asked.
 */
#include "Actions.h"

#include <algorithm>

namespace granulon {

TAction::TAction(QObject* owner) : QObject(owner) {}

void TAction::SetActionList(TActionList* list) {
    // Leaving first keeps an action from being listed twice.
    if (list_) std::erase(list_->actions_, this);
    list_ = list;
    if (list_) list_->actions_.push_back(this);
}

bool TAction::Execute() {
    if (!OnExecute) return false;
    OnExecute(this);
    return true;
}

TActionList::TActionList(QObject* owner) : QObject(owner) {}

}  // namespace granulon
