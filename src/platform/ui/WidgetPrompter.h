// The prompter of the running client: message boxes and file dialogs as widgets.
#pragma once

#include "platform/core/Prompter.h"

#include <QPointer>
#include <QWidget>

namespace qev::ui {

class WidgetPrompter : public Prompter {
public:
    // Boxes and dialogs stand over the given window when there is one.
    explicit WidgetPrompter(QWidget* owner = nullptr) : owner_(owner) {}
    void setOwner(QWidget* owner) { owner_ = owner; }

    void showError(const QString& message) override;
    void showMessage(const QString& text) override;
    bool askYesNo(const QString& question) override;
    std::optional<QString> askOpenFile(const FileDialogRequest& request) override;
    std::optional<QString> askSaveFile(const FileDialogRequest& request) override;
    std::optional<QString> askFolder(const FileDialogRequest& request) override;

private:
    std::optional<QString> askFile(const FileDialogRequest& request, bool save);

    QPointer<QWidget> owner_;
};

} // namespace qev::ui
