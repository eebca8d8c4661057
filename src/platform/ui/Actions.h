#pragma once
// Action lists and actions: named handlers that code runs with Execute.
#include <string>
#include <vector>

#include <QObject>

#include "Events.h"

namespace granulon {

class TActionList;

class TAction : public QObject {
public:
    explicit TAction(QObject* owner);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption) { caption_ = caption; }
    TActionList* ActionList() const { return list_; }
    void SetActionList(TActionList* list);

    TNotifyEvent OnExecute;

    // Runs OnExecute with the action as sender; false when there is none.
    // Its exceptions go to the caller, which runs inside a dispatched handler.
    bool Execute();

private:
    std::string caption_;
    TActionList* list_ = nullptr;
};

class TActionList : public QObject {
public:
    explicit TActionList(QObject* owner);
    int ActionCount() const { return static_cast<int>(actions_.size()); }
    TAction* Actions(int index) const { return actions_.at(static_cast<std::size_t>(index)); }

private:
    friend class TAction;
    std::vector<TAction*> actions_;
};

}  // namespace granulon
