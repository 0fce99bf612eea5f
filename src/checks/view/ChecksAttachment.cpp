/*
 * Runs the schema checks around the window's calls and shows what they find. A loaded schema is
 * compiled in the background into compiled_, which the later steps read: a request is checked at
 * once, before it goes out, and may be held back, while a recorded answer is checked in the
 * background and listed when that is done. A new request or answer first gives up the answer check
 * still running. The lambdas that do the background work capture copies, and only those that take
 * the outcome touch the members and the page.
 */
#include "checks/view/ChecksAttachment.h"
#include "platform/core/StepTrace.h"

#include "checks/CallChecks.h"
#include "checks/ProblemLocation.h"
#include "checks/view/ChecksPage.h"
#include "checks/view/FieldMarks.h"
#include "editor/ControlNames.h"
#include "platform/core/CallControl.h"
#include "platform/core/Prompter.h"
#include "platform/ini/ProfileDocument.h"
#include "platform/schema/SchemaModel.h"
#include "seam/WindowSeam.h"
#include "service/CallRecord.h"
#include "service/ResponseDisplay.h"
#include "platform/schema/ResponseTables.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace qev::checks {
namespace {

const QString kSection = QStringLiteral("CHECKS");
const QString kHoldKey = QStringLiteral("HoldInvalidRequest");

QString problemsText(int count) {
    return count == 1 ? QStringLiteral("1 problem") : QStringLiteral("%1 problems").arg(count);
}

// "/Requests/Order/Date[2]" as its steps without positions.
QStringList stepsOf(const QString& path) {
    // Skipping empty parts drops the piece before the leading slash, so index 0 is the root:
    // "/Requests/Order/Date[2]" gives Requests, Order, Date. markFields relies on these positions.
    QStringList steps = path.split(u'/', Qt::SkipEmptyParts);
    for (QString& step : steps) {
        if (const qsizetype bracket = step.indexOf(u'['); bracket >= 0)
            step.truncate(bracket);
        // A qualified name as the validator writes it: {namespace}local.
        if (const qsizetype brace = step.lastIndexOf(u'}'); brace >= 0)
            step.remove(0, brace + 1);
    }
    return steps;
}

} // namespace

// slot_ is declared before page_ in the class and so is initialised first; page_ reads the widget
// out of it. The cast holds because the factory passed to addPage makes a ChecksPage.
ChecksAttachment::ChecksAttachment(seam::WindowSeam& window)
    : window_(window), slot_(window.addPage(QStringLiteral("Checks"),
                                            {QStringLiteral("History"), QStringLiteral("Request")},
                                            [] { return new ChecksPage; })),
      page_(static_cast<ChecksPage*>(slot_->widget())), marks_(new FieldMarks(this)) {
    connect(&window_.events(), &seam::WindowEvents::requestSchemaLoaded, this, &ChecksAttachment::compile);
    requestCheck_ = window_.addRequestCheck([this](const seam::OutgoingRequest& request) {
        return approve(request);
    });
    connect(&window_.events(), &seam::WindowEvents::callRecorded, this, &ChecksAttachment::checkAnswer);
    connect(page_, &ChecksPage::answerProblemChosen, this, &ChecksAttachment::showInXmlView);
    storedOptions_ = window_.addStoredOptions(
        {[this](const ini::ProfileDocument& file) {
             // Only a stored 1 ticks the box; a missing key reads as 0.
             page_->holdInvalid()->setChecked(file.readInteger(kSection, kHoldKey, 0) == 1);
         },
         [this](ini::ProfileDocument& file) {
             // Off is the default: a file that never had the option is left without it.
             const bool hold = page_->holdInvalid()->isChecked();
             if (!hold && !file.contains(kSection, kHoldKey))
                 return true;
             // Reached when the box is ticked or the key already exists, so unticking replaces an
             // earlier "1" with "0" instead of leaving it behind.
             return file.writeString(kSection, kHoldKey, hold ? QStringLiteral("1") : QStringLiteral("0"));
         }});
}

ChecksAttachment::~ChecksAttachment() {
    // Comes before the waits: otherwise closing would last until a large answer had been checked
    // to its end.
    stopAnswerCheck();
    compileWork_.waitUntilIdle();
    answerWork_.waitUntilIdle();
}

void ChecksAttachment::compile() {
    const auto schema = window_.requestSchema();
    // The checks of the schema before no longer fit the tabs.
    compiled_ = CompiledChecks();
    // Detached before the new compilation starts, so no field is judged by the schema before while
    // compiled_ is empty.
    marks_->attach({}, nullptr);
    page_->showSchemaFailures({});
    page_->showRequest({}, {});
    if (!schema)
        return;
    compiling_ = true;
    const QString responsePath = schema::responseSchemaPath(schema->fileName());
    // The work takes the schema and the path by value and ignores its stop token, so a compilation
    // once begun runs to its end. The second lambda changes members and widgets, which belong to
    // the window's thread.
    compileWork_.runLatest<CompiledChecks>(
        [schema, responsePath](std::stop_token) { return CompiledChecks::compile(schema, responsePath); },
        [this](CompiledChecks checks) {
            compiling_ = false;
            compiled_ = std::move(checks);
            marks_->attach(window_.requestTabs(), compiled_.fields);
            page_->showSchemaFailures(compiled_.failures);
            // Said once per load: sending goes on, unchecked where the schema cannot be used.
            if (!compiled_.failures.isEmpty())
                window_.sayNotice(QStringLiteral("%1 (see \"Checks\")")
                                      .arg(compiled_.failures.first().section(u'\n', 0, 0)));
            // The class also has a const getter named compiled(); since `this` is not const here,
            // the call resolves to the signal.
            emit compiled();
        });
}

// Returns true to let the request go out, false to hold it back. With no compiled request schema,
// also while the compilation is still running, every request passes unchecked.
bool ChecksAttachment::approve(const seam::OutgoingRequest& request) {
    trace::mark("checks: request check begins");
    stopAnswerCheck();
    page_->showAnswer({}, {});
    window_.sayNotice({});
    if (!compiled_.request)
        return true;
    const QString schemaName = QFileInfo(compiled_.request->fileName()).fileName();
    QWidget* requestTab = request.requestTab;
    // Runs synchronously, since the caller needs the verdict before it sends. The text is already
    // decoded, hence validateText and not validate.
    const ValidationReport report = compiled_.request->validateText(request.text);
    // Free text is checked when it is a request of this schema, by its root element.
    if (!requestTab && !report.rootDeclared) {
        page_->showRequest({}, {});
        return true;
    }
    page_->showRequest(
        report.valid()
            ? QStringLiteral("Request valid against %1").arg(schemaName)
            : QStringLiteral("Request: %1 against %2").arg(problemsText(report.problemCount), schemaName),
        report);
    // Free text has no tab and so no fields to mark; its problems appear on the page only.
    if (requestTab)
        markFields(requestTab, report);
    // An invalid request is still listed and marked when the box is unticked; the box decides only
    // whether the tester is asked.
    if (report.valid() || !page_->holdInvalid()->isChecked())
        return true;
    if (Prompter::current().askYesNo(holdBackQuestion()))
        return true;
    slot_->bringToFront();
    return false;
}

// Maps each listed problem to an input by its path: step 1 names the request type and so the tab,
// step 2 the field. A problem deeper down, such as /Requests/Order/Lines/Item, marks the control
// of Lines, and one on the root or on the request element itself has fewer than three steps and
// marks nothing.
void ChecksAttachment::markFields(QWidget* requestTab, const ValidationReport& report) {
    QString requestType, field;
    QSet<QWidget*> failing;
    QWidget* first = nullptr;
    for (const ValidationProblem& problem : report.problems) {
        const QStringList steps = stepsOf(problem.path);
        if (steps.size() < 3 || editor::requestTabName(steps.at(1)) != requestTab->objectName())
            continue;
        QWidget* control = FieldMarks::inputControl(requestTab, steps.at(2));
        // The first problem of a control in document order gives its mark; later ones for the same
        // control are listed on the page but do not replace the reason.
        if (!control || failing.contains(control))
            continue;
        failing.insert(control);
        marks_->mark(control, reasonSentence(problem.message));
        if (!first)
            first = control;
    }
    // Takes away marks left from an earlier check, looking at the tab's direct children only.
    for (QObject* child : requestTab->children())
        if (auto* control = qobject_cast<QWidget*>(child); control && !failing.contains(control))
            marks_->clear(control);
    // Puts the cursor in the field whose problem comes first in the document, which need not be
    // the topmost one on the tab.
    if (first)
        first->setFocus(Qt::OtherFocusReason);
}

void ChecksAttachment::stopAnswerCheck() {
    // The flag is cleared here at once, without waiting for the worker to notice that it has been
    // given up.
    answerWork_.supersede();
    checkingAnswer_ = false;
}

void ChecksAttachment::checkAnswer(const service::CallRecord& call) {
    trace::mark("checks: answer check begins");
    stopAnswerCheck();
    const auto validator = compiled_.response;
    // A fault or an error document is no response document.
    if (!validator || call.end != service::CallEnd::Answer || call.responseDocument.isEmpty()) {
        page_->showAnswer({}, {});
        return;
    }
    // The same bundle of checks the command line applies to its answers.
    CallChecks checks;
    checks.request = compiled_.request;
    checks.response = validator;
    struct Outcome {
        ValidationReport report;
        QString failure;
        bool cancelled = false;
    };
    // The checks, the document and the duration are captured by value, so the worker reads no
    // member of this object, and a schema loaded meanwhile can reset compiled_.
    answerWork_.runLatest<Outcome>(
        // The document as "tmp.xml" holds it, shared: its lines are those of the XML view.
        [checks, document = SharedBytes(call.responseDocument),
         durationMs = call.durationMs](std::stop_token stop) {
            Outcome outcome;
            CallControl control;
            // Declared after control and so destroyed before it; the destructor of
            // std::stop_callback waits for a callback running on another thread, so cancel()
            // cannot reach a control that is gone. If the stop was requested earlier, the callback
            // runs right here.
            const std::stop_callback giveUp(stop, [&control] { control.cancel(); });
            // Exceptions end in the Outcome, so the lambda below can tell a check given up from
            // one that failed.
            try {
                outcome.report = checks.checkAnswerReport(true, document, durationMs, &control).report;
            } catch (const CallCancelled&) {
                outcome.cancelled = true;
            } catch (const std::exception& e) {
                outcome.failure = messageOf(e);
            }
            return outcome;
        },
        [this, name = QFileInfo(validator->fileName()).fileName()](Outcome outcome) {
            checkingAnswer_ = false;
            // A check given up leaves the page and the notice as they are, and answerChecked is
            // not emitted.
            if (outcome.cancelled)
                return;
            // The failure is tested first: after an exception the report is still the empty one,
            // with a problemCount of 0, and valid() would return true.
            QString title;
            if (!outcome.failure.isEmpty())
                title = QStringLiteral("Answer could not be checked: %1").arg(outcome.failure);
            else if (outcome.report.valid())
                title = QStringLiteral("Answer valid against %1").arg(name);
            else
                title = QStringLiteral("Answer: %1").arg(problemsText(outcome.report.problemCount));
            // The page has room for the schema's name, the notice gets the shorter form: with 3
            // problems the page says "Answer: 3 problems against order.xsd" and the notice
            // "Answer: 3 problems".
            page_->showAnswer(outcome.report.valid() || !outcome.failure.isEmpty()
                                  ? title
                                  : QStringLiteral("%1 against %2").arg(title, name),
                              outcome.report);
            window_.sayNotice(title);
            emit answerChecked();
        });
    checkingAnswer_ = true;
}

void ChecksAttachment::showInXmlView(const ValidationProblem& problem) {
    // The view shows "tmp.xml" with its tags as text: the problem's element is found by its start tag,
    // counted in the file (mapped, not read in: it may be large).
    QFile shown(service::ResponseDisplay::answerFile());
    TagOccurrence tag;
    // An empty file is left out because there is nothing to map. fromRawData does not copy, so the
    // array may be used only while the mapping in `bytes` lives, that is within this statement. If
    // the file cannot be opened or mapped, tag keeps its defaults.
    if (shown.open(QIODevice::ReadOnly) && shown.size() > 0)
        if (const std::optional<SharedBytes> bytes = SharedBytes::mapFile(shown.handle(), shown.size()))
            tag = tagOccurrence(QByteArray::fromRawData(bytes->constData(), bytes->size()), problem);
    window_.findInAnswer(tag.text, tag.occurrence);
}

} // namespace qev::checks
