// Gives the main window its schema checks: each generated field as the tester leaves it, the request
// at "Pošlji" and the answer once it is shown, listed on the "Checks" page.
#pragma once

#include "checks/CompiledChecks.h"
#include "checks/ValidationReport.h"
#include "platform/work/BackgroundWork.h"
#include "seam/Registration.h"

#include <QObject>
#include <memory>

namespace qev::service {
struct CallRecord;
}

namespace qev::seam {
class AddedPage;
class WindowSeam;
struct OutgoingRequest;
} // namespace qev::seam

namespace qev::checks {

class ChecksPage;
class FieldMarks;

class ChecksAttachment : public QObject {
    Q_OBJECT
public:
    static QString holdBackQuestion() {
        return QStringLiteral("The request does not match the schema: send it anyway?");
    }

    // Adds the "Checks" page after "History" (or after "Request" while there is none) and registers
    // with the window: the request's check, the schema's load, the option in the settings file.
    explicit ChecksAttachment(seam::WindowSeam& window);
    // Gives up the answer's check and waits for the threads of the checks (a schema's compilation
    // runs to its end); the registrations go with it.
    ~ChecksAttachment() override;
    ChecksAttachment(const ChecksAttachment&) = delete;
    ChecksAttachment& operator=(const ChecksAttachment&) = delete;

    ChecksPage* page() const { return page_; }
    FieldMarks* marks() const { return marks_; }
    // The checks of the schema loaded last; empty until their compilation is done.
    const CompiledChecks& compiled() const { return compiled_; }
    bool compiling() const { return compiling_; }
    bool checkingAnswer() const { return checkingAnswer_; }

signals:
    // The compilation of the loaded schema's checks is done (successful or not).
    void compiled();
    // The answer's check is done and shown.
    void answerChecked();

private:
    void compile();
    bool approve(const seam::OutgoingRequest& request);
    void markFields(QWidget* requestTab, const ValidationReport& report);
    void checkAnswer(const service::CallRecord& call);
    void stopAnswerCheck();
    void showInXmlView(const ValidationProblem& problem);

    seam::WindowSeam& window_;
    std::unique_ptr<seam::AddedPage> slot_;
    ChecksPage* page_;
    FieldMarks* marks_;
    seam::Registration requestCheck_;
    seam::Registration storedOptions_;
    CompiledChecks compiled_;
    bool compiling_ = false;
    bool checkingAnswer_ = false;
    // Last: their threads end first. A schema loaded anew, or a new answer, supersedes the work before.
    work::BackgroundWork compileWork_{this};
    work::BackgroundWork answerWork_{this};
};

} // namespace qev::checks
