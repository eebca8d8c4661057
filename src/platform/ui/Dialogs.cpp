/*
 * Shows modal message boxes and file dialogs through Qt and turns the answers into the program's
 * own types. MessageDlg fills in a TMessageBoxRequest and passes it to ShowMessageBox, which
 * builds the window and maps the clicked button to a modal result. TOpenDialog::Execute sets up a
 * QFileDialog from the object's fields and writes the confirmed name and filter back to them, so
 * the next call starts from there. Two process-wide hooks, checked first, replace the window with
 * a function's answer.
 */
#include "Dialogs.h"

#include <algorithm>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

namespace granulon {

namespace {

// A function-local static is built at first use, so a hook can be set or tested during static
// initialisation whatever the order of the source files. It starts empty, which means the real
// window is shown.
TMessageBoxHook& MessageBoxHook() {
    static TMessageBoxHook hook;
    return hook;
}

TFileDialogHook& FileDialogHook() {
    static TFileDialogHook hook;
    return hook;
}

QMessageBox::Icon QtIcon(TMessageIcon icon) {
    return icon == TMessageIcon::Question ? QMessageBox::Question : QMessageBox::Critical;
}

// The platform's own button texts.
QString ButtonText(TMsgDlgBtn button) {
    switch (button) {
        case mbYes: return QStringLiteral("&Oui");
        case mbNo: return QStringLiteral("&Non");
        case mbOK: return QStringLiteral("OK");
    }
    // Reached only by a value outside the enumeration; the switch has no default.
    return QString();
}

QMessageBox::ButtonRole RoleOf(TMsgDlgBtn button) {
    return button == mbNo ? QMessageBox::NoRole : QMessageBox::AcceptRole;
}

// Centred on the screen once its final size is known, which QMessageBox only
// settles when it is shown.
class TCentredMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    // The base class goes first because it settles the box's size, which the centring measures.
    // CentreWhenFramed may go on polling from timers after this returns; it holds the box by a
    // QPointer, so a box destroyed in the meantime ends the polling.
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        CentreWhenFramed(*this);
    }
};

// The file dialog's sizes, types of folders and dates in the platform's
// language: Qt writes sizes and dates by the system's locale, and names a
// folder's type with a text its French catalogue lacks in that place.
class TPlatformFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Replaces only the display text of three columns: the size of files (1), the type of folders
    // (2) and the date of both (3). A folder's size, a file's type, the other columns and the
    // other roles keep the source model's answer.
    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid()) return QIdentityProxyModel::data(index, role);
        // The file system model accepts only its own indexes, so the proxy's index is translated
        // before isDir, size and lastModified are asked.
        const QModelIndex file = mapToSource(index);
        switch (index.column()) {
            case 1:
                if (files->isDir(file)) break;
                return QLocale().formattedDataSize(files->size(file));
            case 2:
                if (!files->isDir(file)) break;
                return QCoreApplication::translate("QFileDialog", "Folder");
            case 3: return QLocale().toString(files->lastModified(file), QLocale::ShortFormat);
            default: break;
        }
        return QIdentityProxyModel::data(index, role);
    }
};

}  // namespace

TModalResult ModalResultOf(TMsgDlgBtn button) {
    switch (button) {
        case mbYes: return mrYes;
        case mbNo: return mrNo;
        case mbOK: return mrOk;
    }
    return mrNone;
}

void SetMessageBoxHook(TMessageBoxHook hook) { MessageBoxHook() = std::move(hook); }

TModalResult ShowMessageBox(const TMessageBoxRequest& request) {
    if (MessageBoxHook()) return MessageBoxHook()(request);

    TCentredMessageBox box(QtIcon(request.Icon), QString::fromStdString(request.Caption),
                           QString::fromStdString(request.Text));
    // With automatic detection, a message or file name that looks like markup would be rendered as
    // rich text instead of shown literally.
    box.setTextFormat(Qt::PlainText);
    // Pairs each Qt button with its kind, since the click comes back as a button pointer. The box
    // owns the buttons.
    std::vector<std::pair<QAbstractButton*, TMsgDlgBtn>> buttons;
    for (TMsgDlgBtn b : request.Buttons) {
        QPushButton* button = box.addButton(ButtonText(b), RoleOf(b));
        buttons.emplace_back(button, b);
        if (b == request.DefaultButton) box.setDefaultButton(button);
        if (b == request.EscapeButton) box.setEscapeButton(button);
    }
    // Application-modal and placed in the middle of the screen, whatever
    // window happens to be active.
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (const auto& [button, kind] : buttons)
        if (button == clicked) return ModalResultOf(kind);
    // Reached when the box ended without a click on one of its buttons.
    return ModalResultOf(request.EscapeButton);
}

std::string MessageDlgCaption(TMsgDlgType type) { return type == mtConfirmation ? "Confirmation" : "Erreur"; }

TModalResult MessageDlg(const std::string& message, TMsgDlgType type, const TMsgDlgButtons& buttons, int) {
    TMessageBoxRequest request;
    request.Caption = MessageDlgCaption(type);
    request.Text = message;
    request.Icon = type == mtConfirmation ? TMessageIcon::Question : TMessageIcon::Error;
    // An empty list becomes a single OK, so front() and back() below always have an element.
    request.Buttons = buttons.empty() ? TMsgDlgButtons{mbOK} : buttons;
    request.DefaultButton = request.Buttons.front();
    // Escape answers No when the box has it; a box with a single button gives
    // it to Escape as well.
    request.EscapeButton = request.Buttons.back();
    // For {mbNo, mbYes} the last button is Yes, and this loop moves Escape to No; for {mbYes,
    // mbOK} there is no No and Escape stays on OK.
    for (TMsgDlgBtn b : request.Buttons)
        if (b == mbNo) request.EscapeButton = b;
    return ShowMessageBox(request);
}

std::string ReplaceFileQuestion(const std::string& fileName) {
    // Qt's own text, so that its translation applies as in the file dialog.
    const QString question =
        QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?");
    return question.arg(QFile::decodeName(QByteArray::fromStdString(fileName))).toStdString();
}

// ---- file dialogs ---------------------------------------------------------

QStringList QtNameFilters(const std::string& filter) {
    // "Images (*.bmp)|*.bmp;*.dib" splits into two parts; the description loses its "(*.bmp)", the
    // patterns become "*.bmp *.dib", and the result is "Images (*.bmp *.dib)".
    QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList result;
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    // Parts are taken in pairs, and a last description without patterns is dropped. An empty
    // filter splits into one empty part and so gives an empty list.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        description.remove(trailingPatterns);
        const QString patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
        result << QStringLiteral("%1 (%2)").arg(description.trimmed(), patterns.trimmed());
    }
    return result;
}

void SetFileDialogHook(TFileDialogHook hook) { FileDialogHook() = std::move(hook); }

TOpenDialog::TOpenDialog(QObject* owner) : TOpenDialog(owner, false) {}

TOpenDialog::TOpenDialog(QObject* owner, bool save) : QObject(owner), save_(save) {}

TSaveDialog::TSaveDialog(QObject* owner) : TOpenDialog(owner, true) {}

bool TOpenDialog::HasOption(TOpenOption option) const {
    return std::find(options_.begin(), options_.end(), option) != options_.end();
}

bool TOpenDialog::Execute() {
    if (FileDialogHook()) {
        // The hook sees the whole dialog, with its filter and options. Its answer changes only the
        // file name; the filter index stays as it was.
        const std::optional<std::string> chosen = FileDialogHook()(*this);
        if (!chosen) return false;
        fileName_ = *chosen;
        return true;
    }

    QFileDialog dialog(QApplication::activeWindow());
    // Set before the other properties, because the proxy model below works only in Qt's
    // widget-based dialog.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The dialog is the proxy's parent and deletes it.
    dialog.setProxyModel(new TPlatformFileColumns(&dialog));
    dialog.setAcceptMode(save_ ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Any typed name is accepted; the loader reports a name that leads nowhere.
    dialog.setFileMode(QFileDialog::AnyFile);
    // The option is a negative one: Qt asks before overwriting only in a save dialog that has
    // ofOverwritePrompt.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(save_ && HasOption(ofOverwritePrompt)));
    const QStringList filters = QtNameFilters(filter_);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // Turns the 1-based index into a list position and keeps it in range: with three filters,
        // 0 gives position 0 and 9 gives position 2. The list must not be empty, or the upper
        // bound would fall below the lower one.
        const int index = std::clamp(filterIndex_, 1, static_cast<int>(filters.size())) - 1;
        dialog.selectNameFilter(filters[index]);
    }
    if (!fileName_.empty()) dialog.selectFile(QFile::decodeName(QByteArray::fromStdString(fileName_)));
    dialog.setWindowModality(Qt::ApplicationModal);
    // Cancelling returns before the fields are written, so the previous name and filter index
    // survive.
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return false;
    fileName_ = QFile::encodeName(files.first()).toStdString();
    // indexOf gives -1 when there are no filters, and the index is then left alone. Of two
    // identical filters the first is recorded.
    const int chosenFilter = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
    if (chosenFilter >= 0) filterIndex_ = chosenFilter + 1;
    return true;
}

}  // namespace granulon
