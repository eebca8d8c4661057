#pragma once
// The file dialogs and message boxes.
//
// The file dialogs are Qt's own widget-based QFileDialog, so that the open
// dialog takes a typed name of a file that does not exist and tests can drive
// the real thing. Every message box goes through ShowMessageBox, which tests
// can answer with a hook instead of a window.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QStringList>

#include "Forms.h"

namespace granulon {

// ---- message boxes --------------------------------------------------------

// The kinds and buttons the program's boxes use: errors with OK, and the
// yes-or-no question before replacing a file.
enum TMsgDlgType { mtError, mtConfirmation };
enum TMsgDlgBtn { mbYes, mbNo, mbOK };
using TMsgDlgButtons = std::vector<TMsgDlgBtn>;

enum class TMessageIcon { Error, Question };

struct TMessageBoxRequest {
    std::string Caption;
    std::string Text;
    TMessageIcon Icon = TMessageIcon::Error;
    TMsgDlgButtons Buttons;
    TMsgDlgBtn DefaultButton = mbOK;  // pressed by Enter
    TMsgDlgBtn EscapeButton = mbOK;   // pressed by Escape
};

// The modal result of each button.
TModalResult ModalResultOf(TMsgDlgBtn button);

// Shows a modal message box centred on the screen and returns the modal
// result of the button pressed (that of the escape button when the box is
// closed otherwise).
TModalResult ShowMessageBox(const TMessageBoxRequest& request);

// Tests: while set, ShowMessageBox hands the request to the hook and returns
// its answer instead of showing a window.
using TMessageBoxHook = std::function<TModalResult(const TMessageBoxRequest&)>;
void SetMessageBoxHook(TMessageBoxHook hook);

// The platform's message dialog: caption after the type ("Erreur" for
// mtError), the type's icon, the given buttons, the first one the default.
// The help context is accepted and unused.
TModalResult MessageDlg(const std::string& message, TMsgDlgType type, const TMsgDlgButtons& buttons, int helpContext);

// The caption MessageDlg uses for a type.
std::string MessageDlgCaption(TMsgDlgType type);

// The question the platform's save dialog asks before replacing a file, in
// the platform's language, for a name it did not ask about itself.
std::string ReplaceFileQuestion(const std::string& fileName);

// ---- file dialogs ---------------------------------------------------------

enum TOpenOption { ofOverwritePrompt, ofHideReadOnly, ofEnableSizing };
using TOpenOptions = std::vector<TOpenOption>;

class TOpenDialog : public QObject {
public:
    explicit TOpenDialog(QObject* owner);

    // "Description|pattern[;pattern]|Description|pattern..."
    const std::string& Filter() const { return filter_; }
    void SetFilter(const std::string& filter) { filter_ = filter; }
    // 1-based, as in the filter's pairs.
    int FilterIndex() const { return filterIndex_; }
    void SetFilterIndex(int index) { filterIndex_ = index; }
    // The chosen name with its folder; offered again at the next Execute.
    const std::string& FileName() const { return fileName_; }
    const TOpenOptions& Options() const { return options_; }
    void SetOptions(const TOpenOptions& options) { options_ = options; }
    bool HasOption(TOpenOption option) const;

    bool IsSaveDialog() const { return save_; }

    // Runs the dialog modally: true when the user confirmed a name (then in
    // FileName), false on Cancel.
    bool Execute();

protected:
    TOpenDialog(QObject* owner, bool save);

private:
    bool save_;
    std::string filter_;
    int filterIndex_ = 1;
    std::string fileName_;
    TOpenOptions options_{ofHideReadOnly, ofEnableSizing};
};

class TSaveDialog : public TOpenDialog {
public:
    explicit TSaveDialog(QObject* owner);
};

// Tests: while set, Execute asks the hook instead of showing a window; a
// name confirms it, std::nullopt cancels.
using TFileDialogHook = std::function<std::optional<std::string>(const TOpenDialog&)>;
void SetFileDialogHook(TFileDialogHook hook);

// "Bitmap (*.bmp)|*.bmp" as Qt name filters: {"Bitmap (*.bmp)"}.
QStringList QtNameFilters(const std::string& filter);

}  // namespace granulon
