#include "platform/ui/WidgetPrompter.h"

#include "platform/ui/FileFilter.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace qev::ui {
namespace {

// The boxes carry the application's title, as the platform's own boxes do.
QString boxTitle() {
    return QCoreApplication::applicationName();
}

// The dialog shown; what the tester chose, or nothing when cancelled.
std::optional<QString> chosenPath(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen.first();
}

} // namespace

void WidgetPrompter::showError(const QString& message) {
    QMessageBox box(QMessageBox::Critical, boxTitle(), message, QMessageBox::Ok, owner_);
    box.exec();
}

void WidgetPrompter::showMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, boxTitle(), text, QMessageBox::Ok, owner_);
    box.exec();
}

bool WidgetPrompter::askYesNo(const QString& question) {
    QMessageBox box(QMessageBox::Question, boxTitle(), question, QMessageBox::Yes | QMessageBox::No, owner_);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> WidgetPrompter::askOpenFile(const FileDialogRequest& request) {
    return askFile(request, false);
}

std::optional<QString> WidgetPrompter::askSaveFile(const FileDialogRequest& request) {
    return askFile(request, true);
}

std::optional<QString> WidgetPrompter::askFolder(const FileDialogRequest& request) {
    QFileDialog dialog(owner_);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (!request.folder.isEmpty())
        dialog.setDirectory(request.folder);
    return chosenPath(dialog);
}

std::optional<QString> WidgetPrompter::askFile(const FileDialogRequest& request, bool save) {
    QFileDialog dialog(owner_);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Replacing a file is the tester's intent: the save dialog does not ask again.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, save);
    const QStringList filters = toNameFilters(request.filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    // A preset name with a folder of its own starts there; otherwise the given folder applies.
    const QFileInfo preset(request.fileName);
    QString folder = request.folder;
    if (!request.fileName.isEmpty() && preset.isAbsolute())
        folder = preset.absolutePath();
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
    if (!request.fileName.isEmpty())
        dialog.selectFile(preset.fileName());
    return chosenPath(dialog);
}

} // namespace qev::ui
