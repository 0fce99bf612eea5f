/*
 * Stands in for the user: each box is written to a list, and questions and file dialogs take their
 * replies from two separate queues, oldest first.
 */
#include "support/RecordingPrompter.h"

namespace qev::test {

RecordingPrompter::RecordingPrompter() {
    Prompter::install(this);
}

RecordingPrompter::~RecordingPrompter() {
    Prompter::install(nullptr);
}

void RecordingPrompter::showError(const QString& message) {
    errors << message;
}

void RecordingPrompter::showMessage(const QString& text) {
    messages << text;
}

bool RecordingPrompter::askYesNo(const QString& question) {
    questions << question;
    if (yesNoAnswers.empty())
        return false;
    const bool answer = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return answer;
}

// Open, save and folder dialogs share this one queue, so answers must be queued in the order the
// dialogs appear. The request is recorded even when no answer is waiting.
std::optional<QString> RecordingPrompter::nextAnswer(const FileDialogRequest& request) {
    dialogs.push_back(request);
    if (answers.empty())
        return std::nullopt;
    // Moved out first, because pop_front destroys the element.
    auto answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

std::optional<QString> RecordingPrompter::askOpenFile(const FileDialogRequest& request) {
    return nextAnswer(request);
}

std::optional<QString> RecordingPrompter::askSaveFile(const FileDialogRequest& request) {
    return nextAnswer(request);
}

std::optional<QString> RecordingPrompter::askFolder(const FileDialogRequest& request) {
    return nextAnswer(request);
}

} // namespace qev::test
