// The one seam through which the client asks the tester anything: message boxes and file dialogs.
// The window installs a widget-backed prompter; tests install one that answers from a script.
#pragma once

#include <QString>
#include <optional>

namespace qev {

struct FileDialogRequest {
    QString filter;   // "Description (*.x)|*.x|..." pairs separated by vertical bars
    QString folder;   // starting folder
    QString fileName; // preset file name
};

class Prompter {
public:
    virtual ~Prompter();

    // The application's standard error message box.
    virtual void showError(const QString& message) = 0;
    // A modal message box with an OK button.
    virtual void showMessage(const QString& text) = 0;
    // A modal question with Yes and No buttons; true for Yes.
    virtual bool askYesNo(const QString& question) = 0;
    // File dialogs: the chosen full path, or nothing when the tester cancels.
    virtual std::optional<QString> askOpenFile(const FileDialogRequest& request) = 0;
    virtual std::optional<QString> askSaveFile(const FileDialogRequest& request) = 0;
    // A folder dialog starting in request.folder (the filter and file name do not apply).
    virtual std::optional<QString> askFolder(const FileDialogRequest& request) = 0;

    // The prompter in use; a silent one (errors to stderr, every dialog cancelled) until one is installed.
    // On any other thread than the installing one, each box is handed to the installing thread's
    // event loop and waited for there, one at a time; a call given up meanwhile stops the wait
    // (CallCancelled) and leaves the box to the tester.
    static Prompter& current();
    // Installs a prompter that the caller keeps alive; nullptr goes back to the silent one.
    static void install(Prompter* prompter);
};

} // namespace qev
