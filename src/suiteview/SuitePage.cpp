/*
 * Lists a suite's cases, runs them and shows how they end, with the work left to runner_ and the
 * rows to model_. Requests go out through openFolder, relist and run; the runner's signals bring
 * back the listing, each result and the end, which fill the model and reword the totals label. A
 * run counts as open from run() to endRun(), and runUnderWay_ tells its end from a failure outside
 * a run. updateButtons works out the buttons from the runner, the folder and the chosen row, and
 * the compare and accept actions rely on that state.
 */
#include "suiteview/SuitePage.h"

#include "platform/core/Exception.h"
#include "platform/core/Prompter.h"
#include "platform/ui/NamedWidget.h"
#include "suite/CaseFiles.h"
#include "suiteview/SuiteResultsModel.h"
#include "suiteview/SuiteRunner.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

namespace qev::suiteview {
namespace {

using ui::named;

// Three passed, one failed and no errors give "3 passed, 1 failed, 0 errors"; a zero is shown, and
// just the single error has a wording of its own.
QString countsText(const suite::RunTotals& totals) {
    QStringList parts;
    parts << QStringLiteral("%1 passed").arg(totals.passed);
    parts << QStringLiteral("%1 failed").arg(totals.failed);
    parts << (totals.errors == 1 ? QStringLiteral("1 error")
                                 : QStringLiteral("%1 errors").arg(totals.errors));
    return parts.join(QStringLiteral(", "));
}

QString casesText(int count) {
    return count == 1 ? QStringLiteral("1 case") : QStringLiteral("%1 cases").arg(count);
}

} // namespace

SuitePage::SuitePage(QWidget* parent)
    : QWidget(parent), model_(new SuiteResultsModel(this)), runner_(new SuiteRunner(this)) {
    setObjectName(QStringLiteral("tsSuite"));
    open_ = named(new QPushButton(QStringLiteral("Open suite…")), "btnOpenSuite");
    folderLabel_ = named(new QLabel(QStringLiteral("No suite opened")), "lblSuiteFolder");
    folderLabel_->setTextFormat(Qt::RichText);
    folderLabel_->setMinimumWidth(80);
    // Ignored keeps a long path from widening the page: the label takes the room the row leaves
    // it, down to the minimum above.
    folderLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    parallel_ = named(new QSpinBox, "sbSuiteParallel");
    parallel_->setRange(1, suite::kMaxParallelCases);
    parallel_->setValue(kDefaultParallel);
    parallel_->setToolTip(QStringLiteral("How many cases run at once"));
    run_ = named(new QPushButton(QStringLiteral("Run")), "btnRunSuite");
    stop_ = named(new QPushButton(QStringLiteral("Stop")), "btnStopSuite");

    table_ = named(new QTableView, "tvSuite");
    table_->setAccessibleName(QStringLiteral("Cases"));
    // Tab leaves the list for the next control, as everywhere else; the arrow keys move in it.
    table_->setTabKeyNavigation(false);
    parallel_->setAccessibleName(QStringLiteral("Cases at once"));
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->setAlternatingRowColors(true);
    table_->verticalHeader()->hide();
    // Fixed row heights and column widths: nothing is measured over a large suite.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    table_->setColumnWidth(SuiteResultsModel::Verdict, digit * 11);
    table_->setColumnWidth(SuiteResultsModel::Case, digit * 32);
    table_->setColumnWidth(SuiteResultsModel::Time, digit * 10);

    totals_ = named(new QLabel, "lblSuiteTotals");
    // Plain text, because showFailure puts messages here as they come, and a "<" in one must not
    // be read as markup.
    totals_->setTextFormat(Qt::PlainText);
    compare_ = named(new QPushButton(QStringLiteral("Compare")), "btnCompareCase");
    compare_->setToolTip(QStringLiteral("The expected document beside the answer of the chosen case"));
    accept_ = named(new QPushButton(QStringLiteral("Accept")), "btnAcceptCase");
    accept_->setToolTip(QStringLiteral("The answer of the chosen case becomes its expected document"));
    saveCase_ = named(new QPushButton(QStringLiteral("Save as test case…")), "btnSaveLastCallAsCase");
    saveCase_->setToolTip(QStringLiteral("Keeps the last call as a case of a suite"));
    // Off until there is a last call to keep; updateButtons leaves this button alone.
    saveCase_->setEnabled(false);

    auto* top = new QHBoxLayout;
    top->addWidget(open_);
    top->addWidget(folderLabel_, 1);
    top->addWidget(new QLabel(QStringLiteral("At once:")));
    top->addWidget(parallel_);
    top->addWidget(run_);
    top->addWidget(stop_);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(totals_, 1);
    bottom->addWidget(compare_);
    bottom->addWidget(accept_);
    bottom->addSpacing(12);
    bottom->addWidget(saveCase_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addWidget(table_, 1);
    layout->addLayout(bottom);

    connect(open_, &QPushButton::clicked, this, &SuitePage::askForFolder);
    connect(run_, &QPushButton::clicked, this, &SuitePage::run);
    connect(stop_, &QPushButton::clicked, this, &SuitePage::stop);
    connect(compare_, &QPushButton::clicked, this, &SuitePage::compareCurrent);
    connect(accept_, &QPushButton::clicked, this, &SuitePage::acceptCurrent);
    connect(table_, &QTableView::doubleClicked, this, &SuitePage::compareCurrent);
    // Has to come after setModel, which gives the table a new selection model; a connection made
    // earlier would hang on the old one.
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &SuitePage::updateButtons);
    // The chosen row can gain a result or become accepted without the selection moving, so the
    // model's changes bring the buttons up to date as well.
    connect(model_, &QAbstractItemModel::dataChanged, this, &SuitePage::updateButtons);
    connect(model_, &QAbstractItemModel::modelReset, this, &SuitePage::updateButtons);
    connect(runner_, &SuiteRunner::listed, this, &SuitePage::showListing);
    connect(runner_, &SuiteRunner::caseEnded, this, &SuitePage::showResult);
    connect(runner_, &SuiteRunner::finished, this, &SuitePage::showEnd);
    connect(runner_, &SuiteRunner::failed, this, &SuitePage::showFailure);
    updateButtons();
}

SuitePage::~SuitePage() = default;

// A folder opened while the page was hidden is listed when the page first shows; listedFolder_
// keeps later showings from listing it again.
void SuitePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!listedFolder_ && !folder_.isEmpty())
        relist();
}

void SuitePage::openFolder(const QString& folder) {
    folder_ = QDir::cleanPath(folder);
    listedFolder_ = false;
    // A root such as "/" has no last part, so its whole path stands in for the name.
    const QString name = QFileInfo(folder_).fileName();
    // The label shows rich text, hence the escaping: a folder named A&B appears as written. Both
    // values go into one arg call, which fills the places in a single pass, so a "%2" inside a
    // folder's name is not taken for the second place.
    folderLabel_->setText(QStringLiteral("<b>%1</b>&nbsp;&nbsp; <span style=\"color:#666\">%2</span>")
                              .arg((name.isEmpty() ? folder_ : name).toHtmlEscaped(),
                                   QDir::toNativeSeparators(folder_).toHtmlEscaped()));
    folderLabel_->setToolTip(folder_);
    model_->setCases({});
    totals_->clear();
    // Cleared before the listing that gives up a run, so that a late end or failure of that run
    // does not emit runEnded for the new suite.
    runUnderWay_ = false;
    stopping_ = false;
    // A listing gives up a run under way.
    if (isVisible() || runner_->running())
        listFolder();
    updateButtons();
}

void SuitePage::relist() {
    // Listing would give up a run under way, so the request is dropped then, not put off.
    if (!folder_.isEmpty() && !runner_->running())
        listFolder();
}

void SuitePage::listFolder() {
    listedFolder_ = true;
    totals_->setText(QStringLiteral("Listing the cases…"));
    runner_->list(folder_);
}

void SuitePage::askForFolder() {
    QString start = folder_;
    if (!start.isEmpty())
        start = QFileInfo(start).absolutePath(); // beside the suite open now
    const std::optional<QString> chosen = Prompter::current().askFolder({{}, start, {}});
    if (chosen)
        openFolder(*chosen);
}

void SuitePage::run() {
    // An empty runSetup is refused too, since calling an empty std::function throws.
    if (folder_.isEmpty() || runner_->running() || !runSetup)
        return;
    suite::RunSetup setup = runSetup();
    setup.parallel = parallel_->value();
    // A run lists the cases itself, so showing the page later need not ask for them again.
    listedFolder_ = true;
    counts_ = {};
    runUnderWay_ = true;
    stopping_ = false;
    totals_->setText(QStringLiteral("Listing the cases…"));
    runner_->run(folder_, setup);
    // Comes after the start, because the button states are taken from runner_->running().
    updateButtons();
}

void SuitePage::stop() {
    if (!runner_->running())
        return;
    runner_->stop();
    // From here until endRun the label keeps the stopping text and Stop stays off, while results
    // that still arrive go on being counted and shown in their rows.
    stopping_ = true;
    totals_->setText(QStringLiteral("Stopping… %1").arg(countsText(counts_)));
    updateButtons();
}

bool SuitePage::running() const {
    return runner_->running();
}

// Serves a plain listing and the one a run begins with. In a run the label goes straight to the
// progress text; otherwise it gives the number of cases, or tells how a case is named when there
// are none.
void SuitePage::showListing(const std::vector<suite::SuiteCase>& cases) {
    model_->setCases(cases);
    if (runner_->running())
        showCounts();
    else if (cases.empty())
        totals_->setText(QStringLiteral("No cases in this folder: a case is NAME.request.xml with "
                                        "NAME.expected.xml beside it"));
    else
        totals_->setText(casesText(static_cast<int>(cases.size())));
    emit listed();
}

void SuitePage::showResult(const suite::CaseResult& result) {
    // Counted before the model changes, so that whatever reacts to the changed row meets counts
    // that include it.
    counts_.add(result.verdict);
    model_->setResult(result);
    if (!stopping_)
        showCounts();
}

// The whole is the number of rows, so showListing has to fill the model before it calls this.
void SuitePage::showCounts() {
    totals_->setText(QStringLiteral("Running: %1 of %2 ended — %3")
                         .arg(counts_.total())
                         .arg(model_->rowCount())
                         .arg(countsText(counts_)));
}

// Uses the runner's totals and not counts_, which is fed verdicts alone and so has no running
// time. A stopped run names both numbers, as in "Stopped after 5 of 12 cases"; a full one gives
// just the number of cases.
void SuitePage::showEnd(const suite::RunTotals& totals, bool stopped) {
    const int cases = model_->rowCount();
    if (stopped)
        totals_->setText(QStringLiteral("Stopped after %1 of %2 — %3 in %4 s")
                             .arg(totals.total())
                             .arg(casesText(cases))
                             .arg(countsText(totals))
                             .arg(totals.seconds, 0, 'f', 2));
    else
        totals_->setText(QStringLiteral("%1 — %2 in %3 s")
                             .arg(casesText(cases), countsText(totals))
                             .arg(totals.seconds, 0, 'f', 2));
    endRun();
}

void SuitePage::showFailure(const QString& message) {
    totals_->setText(message);
    endRun();
}

void SuitePage::endRun() {
    // Noted before the flag is cleared, as runEnded goes out last: a slot on it finds the flags
    // reset and the buttons up to date. A failure while no run was open finds false here and emits
    // nothing.
    const bool ended = runUnderWay_;
    runUnderWay_ = false;
    stopping_ = false;
    updateButtons();
    if (ended)
        emit runEnded();
}

int SuitePage::currentRow() const {
    const QModelIndex current = table_->selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// Compare and Accept need a chosen row that has a result, whose verdict is Fail and whose answer
// has not been accepted yet. Compare also needs an answer to show, and Accept a failure by
// difference.
void SuitePage::updateButtons() {
    const bool running = runner_->running();
    open_->setEnabled(true);
    run_->setEnabled(!running && !folder_.isEmpty());
    stop_->setEnabled(running && !stopping_);
    const int row = currentRow();
    // Two levels of "nothing": a null pointer when no row is chosen, an empty optional when the
    // row's case has not ended. failed is true only past both, which is why the lines below test
    // it before they reach into the result.
    const std::optional<suite::CaseResult>* result = row >= 0 ? &model_->resultAt(row) : nullptr;
    const bool failed =
        result && *result && (*result)->verdict == suite::Verdict::Fail && !model_->acceptedAt(row);
    compare_->setEnabled(failed && !(*result)->answer.isEmpty());
    accept_->setEnabled(failed && (*result)->failedByDifference());
}

void SuitePage::compareCurrent() {
    const int row = currentRow();
    // A double click on the table comes here whatever the button's state, so that state is asked:
    // it is on only for a row with a failed result, which makes the dereference below valid.
    if (row < 0 || !compare_->isEnabled() || !compareCase)
        return;
    compareCase(*model_->resultAt(row));
}

void SuitePage::acceptCurrent() {
    const int row = currentRow();
    if (row < 0 || !accept_->isEnabled())
        return;
    // Off while the file is written, so that a second press does not start a second write. A
    // failure calls updateButtons to offer it again; after a success the accepted mark keeps it
    // off.
    accept_->setEnabled(false);
    // Refers into the model's row, which a new listing would replace, so the task and its callback
    // take copies of what they need.
    const suite::CaseResult& result = *model_->resultAt(row);
    // Written off the window's thread: an answer may be large.
    work_.run<QString>(
        [testCase = result.testCase, answer = result.answer](std::stop_token) -> QString {
            // An empty text returned from the task means success; otherwise it is the message to
            // show.
            try {
                suite::acceptAnswer(testCase, answer);
                return {};
            } catch (const std::exception& error) {
                return messageOf(error);
            }
        },
        [this, row, name = result.testCase.name](const QString& failure) {
            if (!failure.isEmpty()) {
                Prompter::current().showError(failure);
                updateButtons();
                return;
            }
            // The list may have been listed anew meanwhile.
            if (row < model_->rowCount() && model_->caseAt(row).name == name) {
                // Reached only if the same row still carries the same case name. The mark makes
                // the model emit dataChanged, which updates the buttons before accepted goes out.
                model_->markAccepted(row);
                emit accepted(row);
            }
        });
}

} // namespace qev::suiteview
