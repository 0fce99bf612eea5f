// A prompter for tests: records every box shown and answers dialogs from a queue.
#pragma once

#include "platform/core/Prompter.h"

#include <QStringList>
#include <deque>

namespace qev::test {

class RecordingPrompter : public Prompter {
public:
    // Installs itself for its lifetime.
    RecordingPrompter();
    ~RecordingPrompter() override;

    void showError(const QString& message) override;
    void showMessage(const QString& text) override;
    // Recorded in `questions`; answered from `yesNoAnswers`, No when none is queued.
    bool askYesNo(const QString& question) override;
    std::optional<QString> askOpenFile(const FileDialogRequest& request) override;
    std::optional<QString> askSaveFile(const FileDialogRequest& request) override;
    std::optional<QString> askFolder(const FileDialogRequest& request) override;

    // Next answers of the file dialogs; an empty optional stands for Cancel. With no answer
    // queued a dialog is cancelled.
    void answerNextDialog(std::optional<QString> answer) { answers.push_back(std::move(answer)); }

    QStringList errors;                     // standard error boxes, in order
    QStringList messages;                   // OK message boxes, in order
    std::vector<FileDialogRequest> dialogs; // every dialog shown, in order
    std::deque<std::optional<QString>> answers;
    QStringList questions;
    std::deque<bool> yesNoAnswers;

private:
    std::optional<QString> nextAnswer(const FileDialogRequest& request);
};

} // namespace qev::test
