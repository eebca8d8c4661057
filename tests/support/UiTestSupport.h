#pragma once
// Helpers shared by the form tests: a recorder for message boxes, a scripted
// file dialog, and a way to act on whatever modal window comes up next.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "Dialogs.h"

namespace granulon::test {

// Answers every message box at once and remembers it.
class MessageBoxRecorder {
public:
    explicit MessageBoxRecorder(TModalResult answer = mrOk) : answer_(answer) {
        SetMessageBoxHook([this](const TMessageBoxRequest& request) {
            boxes.push_back(request);
            return answer_;
        });
    }
    ~MessageBoxRecorder() { SetMessageBoxHook(nullptr); }
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;
    void SetAnswer(TModalResult answer) { answer_ = answer; }

    std::vector<TMessageBoxRequest> boxes;

private:
    TModalResult answer_;
};

// Answers the file dialogs with the scripted names in turn (nullopt: Cancel)
// and remembers which dialogs were run.
class ScriptedFileDialogs {
public:
    explicit ScriptedFileDialogs(std::deque<std::optional<std::string>> script = {}) : answers(std::move(script)) {
        SetFileDialogHook([this](const TOpenDialog& dialog) -> std::optional<std::string> {
            runs.push_back({dialog.IsSaveDialog(), dialog.Filter(), dialog.FileName()});
            if (answers.empty()) return std::nullopt;
            auto answer = answers.front();
            answers.pop_front();
            return answer;
        });
    }
    ~ScriptedFileDialogs() { SetFileDialogHook(nullptr); }
    ScriptedFileDialogs(const ScriptedFileDialogs&) = delete;
    ScriptedFileDialogs& operator=(const ScriptedFileDialogs&) = delete;

    struct Run {
        bool save;
        std::string filter;
        std::string offeredName;
    };
    std::deque<std::optional<std::string>> answers;
    std::vector<Run> runs;
};

// Runs `action` on the modal widget once one is up (polling, since the
// modal loop starts after the call that opens it).
inline void WhenModal(std::function<void(QWidget*)> action, int attempts = 200) {
    QTimer::singleShot(10, [action = std::move(action), attempts]() mutable {
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
            action(modal);
        } else if (attempts > 0) {
            WhenModal(std::move(action), attempts - 1);
        }
    });
}

}  // namespace granulon::test
