#include "checks/view/ChecksAttachment.h"
#include "platform/core/StepTrace.h"

#include "app/MainWindow.h"
#include "app/SettingsAttachment.h"
#include "checks/CallChecks.h"
#include "checks/ProblemLocation.h"
#include "checks/view/ChecksPage.h"
#include "checks/view/FieldMarks.h"
#include "editor/ControlNames.h"
#include "platform/core/CallControl.h"
#include "platform/core/Prompter.h"
#include "platform/ini/ProfileDocument.h"
#include "platform/ui/BrowserView.h"
#include "platform/ui/PageControl.h"
#include "service/CallRecord.h"
#include "service/ResponseDisplay.h"
#include "service/ResponseTables.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStatusBar>

namespace qev::checks {
namespace {

const QString kSection = QStringLiteral("CHECKS");
const QString kHoldKey = QStringLiteral("HoldInvalidRequest");

QString problemsText(int count) {
    return count == 1 ? QStringLiteral("1 problem") : QStringLiteral("%1 problems").arg(count);
}

// "/Requests/Order/Date[2]" as its steps without positions.
QStringList stepsOf(const QString& path) {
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

ChecksAttachment::ChecksAttachment(app::MainWindow& window, app::SettingsAttachment& settings)
    : window_(window), settings_(settings), page_(new ChecksPage), marks_(new FieldMarks(this)) {
    ui::PageControl* pages = window_.pcResponse();
    int after = -1;
    for (int i = 0; i < pages->count(); ++i)
        if (pages->tabText(i) == QLatin1String("History") ||
            (after < 0 && pages->tabText(i) == QLatin1String("Request")))
            after = i;
    pages->insertTab(after + 1, page_, QStringLiteral("Checks"));

    settings_.schemas().requestSchemaLoaded = [this] {
        compile();
    };
    window_.approveRequest = [this](const QString& text) {
        return approve(text);
    };
    connect(&window_, &app::MainWindow::callRecorded, this, &ChecksAttachment::checkAnswer);
    connect(page_, &ChecksPage::answerProblemChosen, this, &ChecksAttachment::showInXmlView);
    optionsHandle_ = settings_.settings().addStoredOptions(
        {[this](const ini::ProfileDocument& file) {
             page_->holdInvalid()->setChecked(file.readInteger(kSection, kHoldKey, 0) == 1);
         },
         [this](ini::ProfileDocument& file) {
             // Off is the default: a file that never had the option is left without it.
             const bool hold = page_->holdInvalid()->isChecked();
             if (!hold && !file.contains(kSection, kHoldKey))
                 return true;
             return file.writeString(kSection, kHoldKey, hold ? QStringLiteral("1") : QStringLiteral("0"));
         }});
}

ChecksAttachment::~ChecksAttachment() {
    stopAnswerCheck();
    compileWork_.waitUntilIdle();
    answerWork_.waitUntilIdle();
    settings_.settings().removeStoredOptions(optionsHandle_);
    settings_.schemas().requestSchemaLoaded = nullptr;
    window_.approveRequest = nullptr;
}

void ChecksAttachment::compile() {
    const auto schema = settings_.schemas().requestSchemaHandle();
    // The checks of the schema before no longer fit the tabs.
    compiled_ = CompiledChecks();
    marks_->attach({}, nullptr);
    page_->showSchemaFailures({});
    page_->showRequest({}, {});
    if (!schema)
        return;
    compiling_ = true;
    const QString responsePath = service::responseSchemaPath(schema->fileName());
    compileWork_.runLatest<CompiledChecks>(
        [schema, responsePath](std::stop_token) { return CompiledChecks::compile(schema, responsePath); },
        [this](CompiledChecks checks) {
            compiling_ = false;
            compiled_ = std::move(checks);
            QList<QWidget*> tabs;
            for (int i = 1; i < window_.pcRequest()->count(); ++i)
                tabs << window_.pcRequest()->widget(i);
            marks_->attach(tabs, compiled_.fields);
            page_->showSchemaFailures(compiled_.failures);
            // Said once per load: sending goes on, unchecked where the schema cannot be used.
            if (!compiled_.failures.isEmpty())
                window_.statusBar1()->showMessage(QStringLiteral("%1 (see \"Checks\")")
                                                      .arg(compiled_.failures.first().section(u'\n', 0, 0)));
            emit compiled();
        });
}

bool ChecksAttachment::approve(const QString& requestText) {
    trace::mark("checks: request check begins");
    stopAnswerCheck();
    page_->showAnswer({}, {});
    window_.statusBar1()->clearMessage();
    if (!compiled_.request)
        return true;
    const QString schemaName = QFileInfo(compiled_.request->fileName()).fileName();
    const int index = window_.pcRequest()->activePageIndex();
    QWidget* requestTab = index > 0 ? window_.pcRequest()->widget(index) : nullptr;
    const ValidationReport report = compiled_.request->validateText(requestText);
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
    if (requestTab)
        markFields(requestTab, report);
    if (report.valid() || !page_->holdInvalid()->isChecked())
        return true;
    if (Prompter::current().askYesNo(holdBackQuestion()))
        return true;
    window_.pcResponse()->setCurrentWidget(page_);
    return false;
}

void ChecksAttachment::markFields(QWidget* requestTab, const ValidationReport& report) {
    QString requestType, field;
    QSet<QWidget*> failing;
    QWidget* first = nullptr;
    for (const ValidationProblem& problem : report.problems) {
        const QStringList steps = stepsOf(problem.path);
        if (steps.size() < 3 || editor::requestTabName(steps.at(1)) != requestTab->objectName())
            continue;
        QWidget* control = FieldMarks::inputControl(requestTab, steps.at(2));
        if (!control || failing.contains(control))
            continue;
        failing.insert(control);
        marks_->mark(control, reasonSentence(problem.message));
        if (!first)
            first = control;
    }
    for (QObject* child : requestTab->children())
        if (auto* control = qobject_cast<QWidget*>(child); control && !failing.contains(control))
            marks_->clear(control);
    if (first)
        first->setFocus(Qt::OtherFocusReason);
}

void ChecksAttachment::stopAnswerCheck() {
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
    answerWork_.runLatest<Outcome>(
        // The document as "tmp.xml" holds it, shared: its lines are those of the XML view.
        [checks, document = SharedBytes(call.responseDocument),
         durationMs = call.durationMs](std::stop_token stop) {
            Outcome outcome;
            CallControl control;
            const std::stop_callback giveUp(stop, [&control] { control.cancel(); });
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
            if (outcome.cancelled)
                return;
            QString title;
            if (!outcome.failure.isEmpty())
                title = QStringLiteral("Answer could not be checked: %1").arg(outcome.failure);
            else if (outcome.report.valid())
                title = QStringLiteral("Answer valid against %1").arg(name);
            else
                title = QStringLiteral("Answer: %1").arg(problemsText(outcome.report.problemCount));
            page_->showAnswer(outcome.report.valid() || !outcome.failure.isEmpty()
                                  ? title
                                  : QStringLiteral("%1 against %2").arg(title, name),
                              outcome.report);
            window_.statusBar1()->showMessage(title);
            emit answerChecked();
        });
    checkingAnswer_ = true;
}

void ChecksAttachment::showInXmlView(const ValidationProblem& problem) {
    window_.pcResponse()->setCurrentWidget(window_.tsXML());
    // The view shows "tmp.xml" with its tags as text: the problem's element is found by its start tag,
    // counted in the file (mapped, not read in: it may be large).
    QFile shown(service::ResponseDisplay::answerFile());
    if (!shown.open(QIODevice::ReadOnly) || shown.size() == 0)
        return;
    const std::optional<SharedBytes> bytes = SharedBytes::mapFile(shown.handle(), shown.size());
    if (!bytes)
        return;
    const TagOccurrence tag =
        tagOccurrence(QByteArray::fromRawData(bytes->constData(), bytes->size()), problem);
    if (tag.occurrence > 0)
        window_.wbXML()->find(tag.text, tag.occurrence);
}

} // namespace qev::checks
