/*
 * Lists recorded calls in a table and acts on those selected. Choosing one posts a read to a
 * background queue, where the call is loaded and its answer rendered; the result is queued back to
 * the window's thread, which fills the answer views and marks the status bar. Sending, opening and
 * comparing go through withCall, which reuses the call held in shown_ or reads it from the store.
 * Widgets, the model, shown_, showing_ and listed_ are used on the window's thread only, so tasks
 * carry copies and report by queued calls.
 */
#include "historyview/HistoryPage.h"

#include "historyview/HistoryQueries.h"
#include "historyview/HistoryTableModel.h"
#include "platform/core/Prompter.h"
#include "platform/ui/NamedWidget.h"
#include "platform/xml/XmlDocument.h"
#include "seam/WindowSeam.h"
#include "service/ResponseDisplay.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace qev::historyview {
namespace {

using history::HistoryCall;
using history::HistoryStore;
using service::CallEnd;

using ui::named;

// Where ResponseDisplay puts the pages: collected, then handed to the window's views.
struct PageUrls : service::ResponseViews {
    void showXml(const QUrl& url) override { xml = url; }
    void showHtml(const QUrl& url) override { html = url; }
    QUrl xml;
    QUrl html;
};

QString shownTime(const history::HistoryEntry& entry) {
    return entry.started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

// Two queues work on the same file: one searches for ids, the other reads rows and calls and
// deletes. A long search therefore does not hold up a row coming into sight or an entry being
// chosen.
HistoryPage::HistoryPage(seam::WindowSeam& window, const QString& path, history::HistoryOptions options)
    : window_(window), lists_(std::make_unique<HistoryQueries>(path, options)),
      queries_(std::make_unique<HistoryQueries>(path, options)) {
    setObjectName(QStringLiteral("tsHistory"));
    model_ = new HistoryTableModel(*lists_, *queries_, this);
    model_->failed = [this](const QString& message) {
        say(message);
    };

    filter_ = named(new QLineEdit, "eHistoryFilter");
    filter_->setPlaceholderText(QStringLiteral("Filter: words of the address, page, request or answer"));
    filter_->setClearButtonEnabled(true);
    outcome_ = named(new QComboBox, "cbHistoryOutcome");
    outcome_->addItem(QStringLiteral("Every outcome"));
    // The value goes along as item data, which applyFilter reads back; the first item has none and
    // restricts nothing.
    for (const CallEnd end : {CallEnd::Answer, CallEnd::Fault, CallEnd::Failure, CallEnd::Cancelled})
        outcome_->addItem(service::callEndName(end), static_cast<int>(end));
    sendAgain_ = named(new QPushButton(QStringLiteral("Send again")), "btnSendAgain");
    openInPoljubno_ = named(new QPushButton(QStringLiteral("Open in Poljubno")), "btnOpenInPoljubno");
    compare_ = named(new QPushButton(QStringLiteral("Compare")), "btnCompare");
    delete_ = named(new QPushButton(QStringLiteral("Delete")), "btnDelete");
    clear_ = named(new QPushButton(QStringLiteral("Clear history")), "btnClearHistory");

    table_ = named(new QTableView, "tvHistory");
    table_->setAccessibleName(QStringLiteral("Calls"));
    // Tab leaves the list for the next control, as everywhere else; the arrow keys move in it.
    table_->setTabKeyNavigation(false);
    filter_->setAccessibleName(QStringLiteral("Filter the calls"));
    outcome_->setAccessibleName(QStringLiteral("Outcome"));
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    // Fixed row heights and column widths: nothing is measured over a million rows.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table_->horizontalHeader()->setStretchLastSection(true);
    // Widths are counted in digits of the page's font: a time takes 19 characters, so 21 digits
    // leave some room around it.
    const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    table_->setColumnWidth(HistoryTableModel::Time, digit * 21);
    table_->setColumnWidth(HistoryTableModel::Page, digit * 16);
    table_->setColumnWidth(HistoryTableModel::Address, digit * 40);
    table_->setColumnWidth(HistoryTableModel::Outcome, digit * 12);
    table_->setColumnWidth(HistoryTableModel::Duration, digit * 11);

    buttons_ = new QHBoxLayout;
    buttons_->addWidget(filter_, 1);
    buttons_->addWidget(outcome_);
    buttons_->addWidget(sendAgain_);
    buttons_->addWidget(openInPoljubno_);
    buttons_->addWidget(compare_);
    buttons_->addWidget(delete_);
    buttons_->addWidget(clear_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(buttons_);
    layout->addWidget(table_, 1);

    shownMark_ = named(new QLabel, "lblHistoryShown");
    // Its own dark text on its own light background: readable whatever the desktop's theme.
    shownMark_->setStyleSheet(
        QStringLiteral("QLabel { background: #fff3b0; color: #1f2328; padding: 0 6px; }"));
    shownMark_->hide();
    shownMarkPlace_ = window_.addStatusWidget(shownMark_);

    connect(filter_, &QLineEdit::textChanged, this, &HistoryPage::applyFilter);
    // Connected after the items are in: the first addItem moves the index from -1 to 0, and
    // applyFilter would then read the list while the page is being built.
    connect(outcome_, &QComboBox::currentIndexChanged, this, &HistoryPage::applyFilter);
    // setModel gives the view a new selection model, so this connection has to come after it.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &HistoryPage::showSelected);
    connect(sendAgain_, &QPushButton::clicked, this, &HistoryPage::sendAgain);
    connect(openInPoljubno_, &QPushButton::clicked, this, &HistoryPage::openInPoljubno);
    connect(compare_, &QPushButton::clicked, this, &HistoryPage::compareSelected);
    connect(delete_, &QPushButton::clicked, this, &HistoryPage::deleteSelected);
    connect(clear_, &QPushButton::clicked, this, &HistoryPage::clearHistory);
    // A send shows its own call: the mark of an earlier one goes.
    connect(&window_.events(), &seam::WindowEvents::sendPressed, shownMark_, &QLabel::hide);
}

HistoryPage::~HistoryPage() {
    // The threads stop before the model they report to goes.
    lists_.reset();
    queries_.reset();
}

// Showing the page again reads nothing: calls made since the first listing come in through
// addRecorded.
void HistoryPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!listed_) // read when first chosen, not at start-up
        reload();
}

void HistoryPage::reload() {
    listed_ = true;
    model_->reload();
}

// Before the first listing the id can be ignored, since that listing reads the store, where the
// call already is.
void HistoryPage::addRecorded(qint64 id) {
    if (listed_)
        model_->addRecorded(id);
}

// Looks the clear button up each time, so added buttons keep their order: A and then B give A, B,
// "Clear history".
void HistoryPage::addButton(QPushButton* button) {
    buttons_->insertWidget(buttons_->indexOf(clear_), button);
}

// True means the read was started, not that f has run: f runs before the return when the call is
// the one in shown_, later otherwise, and not at all when the read fails.
bool HistoryPage::withSelectedCall(std::function<void(const HistoryCall&)> f) {
    const QList<qint64> ids = selectedIds();
    if (ids.size() != 1)
        return false;
    withCall(ids.first(), std::move(f));
    return true;
}

// Each change of text or outcome starts a new list that supersedes the one before. Setting listed_
// keeps the first showEvent from reading the list a second time.
void HistoryPage::applyFilter() {
    history::HistoryFilter filter;
    filter.text = filter_->text();
    if (outcome_->currentIndex() > 0)
        filter.end = static_cast<CallEnd>(outcome_->currentData().toInt());
    listed_ = true;
    model_->setFilter(filter);
}

QList<qint64> HistoryPage::selectedIds() const {
    QList<qint64> ids;
    for (const QModelIndex& row : table_->selectionModel()->selectedRows())
        ids << model_->idAt(row.row());
    return ids;
}

void HistoryPage::say(const QString& message) const {
    if (failed)
        failed(message);
}

void HistoryPage::sayLater(const QString& message) {
    QMetaObject::invokeMethod(
        this, [this, message] { say(message); }, Qt::QueuedConnection);
}

// An empty result means the failure has already gone to sayLater, so the caller only has to end
// its task.
std::optional<HistoryCall> HistoryPage::readCall(HistoryStore& store, qint64 id) {
    try {
        return store.call(id);
    } catch (const std::exception& error) {
        sayLater(messageOf(error));
        return std::nullopt;
    }
}

void HistoryPage::showSelected() {
    const QList<qint64> ids = selectedIds();
    // With none or several rows selected the views keep what they show, and showing_ keeps its id,
    // so a read under way still lands.
    if (ids.size() != 1)
        return;
    const qint64 id = ids.first();
    showing_ = id;
    // One temporary folder serves the page's whole life and is removed when pages_ goes, after the
    // destructor has stopped both threads. Call 42 gets the subfolder "42", so the pages of
    // different calls do not overwrite each other.
    if (!pages_)
        pages_.emplace(QDir::tempPath() + QStringLiteral("/qevtester-history-XXXXXX"));
    const QString folder = pages_->path() + QStringLiteral("/%1/").arg(id);
    const QString stylesheet = window_.callTarget().stylesheetPath;
    queries_->post([this, id, folder, stylesheet](HistoryStore* store, const QString& failure) {
        if (!store) {
            sayLater(failure);
            return;
        }
        std::optional<HistoryCall> call = readCall(*store, id);
        if (!call)
            return;
        // Parsed and rendered here, into files of the page's own: "tmp.xml" and "tmp.html" keep
        // the last send's answer.
        PageUrls urls;
        QString shownFailure;
        // An answer that cannot be parsed or rendered does not stop the showing: both envelopes
        // still go to the window, and the error is carried along for the mark. Without an answer
        // document the two page addresses stay empty.
        if (!call->responseDocument.isEmpty()) {
            try {
                QDir().mkpath(folder);
                xml::XmlDocument response;
                xml::XmlDocument xsl;
                service::ResponseDisplay(response, xsl, urls, folder)
                    .showUtf8(call->responseDocument, stylesheet);
            } catch (const std::exception& error) {
                shownFailure = messageOf(error);
            }
        }
        QMetaObject::invokeMethod(
            this,
            [this, call = std::move(*call), urls, shownFailure] {
                showCall(call, urls.xml, urls.html, shownFailure);
            },
            Qt::QueuedConnection);
    });
}

void HistoryPage::showCall(const HistoryCall& call, const QUrl& xml, const QUrl& html,
                           const QString& failure) {
    // Kept even when the views are left alone, as withCall compares ids itself. Choosing 7 and
    // quickly 5 sets showing_ to 5: the texts of 7 arrive, are held here, and go no further.
    shown_ = call;
    if (call.entry.id != showing_)
        return; // another entry was chosen meanwhile; its own answer follows
    const history::HistoryEntry& entry = call.entry;
    window_.showCall({call.requestEnvelope, call.responseEnvelope, xml, html});
    QString mark = QStringLiteral("Earlier call #%1 of %2, not sent now").arg(entry.id).arg(shownTime(entry));
    if (!entry.bodiesKept)
        mark += QStringLiteral(" (its texts passed the history's cap and were not kept)");
    else if (!failure.isEmpty())
        mark += QStringLiteral(" (%1)").arg(failure);
    shownMark_->setText(mark);
    shownMark_->show();
    emit callShown(entry.id);
}

// The reference handed to f is good only while f runs, so an f that needs the call later must copy
// it.
void HistoryPage::withCall(qint64 id, std::function<void(const HistoryCall&)> f) {
    if (shown_ && shown_->entry.id == id) {
        f(*shown_);
        return;
    }
    queries_->post([this, id, f = std::move(f)](HistoryStore* store, const QString&) {
        if (!store)
            return;
        if (std::optional<HistoryCall> call = readCall(*store, id))
            QMetaObject::invokeMethod(
                this, [call = std::move(*call), f] { f(call); }, Qt::QueuedConnection);
    });
}

void HistoryPage::sendAgain() {
    const QList<qint64> ids = selectedIds();
    if (ids.size() != 1)
        return;
    withCall(ids.first(), [this](const HistoryCall& call) {
        const seam::ResentRequest request{call.requestText, call.entry.address, call.entry.ssl,
                                          call.entry.page};
        // A refused request is not held here for a later try; the user is told and has to press
        // again.
        if (!window_.sendRequest(request))
            say(QStringLiteral("A call is under way: the entry was not sent again"));
    });
}

void HistoryPage::openInPoljubno() {
    const QList<qint64> ids = selectedIds();
    if (ids.size() != 1)
        return;
    withCall(ids.first(), [this](const HistoryCall& call) { window_.setRequestText(call.requestText); });
}

void HistoryPage::compareSelected() {
    const QList<qint64> ids = selectedIds();
    if (!compare || ids.isEmpty() || ids.size() > 2)
        return;
    const auto name = [](const HistoryCall& call) {
        return QStringLiteral("#%1 of %2").arg(call.entry.id).arg(shownTime(call.entry));
    };
    if (ids.size() == 2) {
        // The older one on the left.
        const qint64 older = std::min(ids[0], ids[1]);
        // The smaller id is the older call: 7 and 4 give 4 on the left and 7 on the right,
        // whichever was selected first.
        const qint64 newer = std::max(ids[0], ids[1]);
        withCall(older, [this, newer, name](const HistoryCall& first) {
            // Copies the first call, because its reference may be gone by the time the second one
            // has been read.
            withCall(newer, [this, first, name](const HistoryCall& second) {
                compare(first.responseDocument, name(first), second.responseDocument, name(second));
            });
        });
        return;
    }
    withCall(ids.first(), [this, name](const HistoryCall& call) {
        QFile last(service::ResponseDisplay::answerFile());
        if (!last.open(QIODevice::ReadOnly)) {
            Prompter::current().showMessage(QStringLiteral("There is no last answer to compare with"));
            return;
        }
        compare(call.responseDocument, name(call), last.readAll(), QStringLiteral("the last answer"));
    });
}

void HistoryPage::deleteSelected() {
    const QList<qint64> ids = selectedIds();
    if (ids.isEmpty())
        return;
    queries_->post([this, ids](HistoryStore* store, const QString& failure) {
        QList<qint64> removed;
        QString message = failure;
        if (store) {
            try {
                // Stops at the first error, yet what went before it still leaves the table: when 9
                // is removed and 7 throws, removed holds just 9 and the message tells of the
                // failure.
                for (const qint64 id : ids)
                    if (store->remove(id))
                        removed << id;
            } catch (const std::exception& error) {
                message = messageOf(error);
            }
        }
        QMetaObject::invokeMethod(
            this,
            [this, removed, message] {
                if (!message.isEmpty())
                    say(message);
                model_->dropIds(removed);
                // Otherwise withCall would go on serving the deleted call from shown_.
                if (shown_ && removed.contains(shown_->entry.id))
                    shown_.reset();
                emit historyChanged();
            },
            Qt::QueuedConnection);
    });
}

void HistoryPage::clearHistory() {
    if (!Prompter::current().askYesNo(QStringLiteral("Remove every call from the history?")))
        return;
    queries_->post([this](HistoryStore* store, const QString& failure) {
        QString message = failure;
        if (store) {
            try {
                store->clear();
            } catch (const std::exception& error) {
                message = messageOf(error);
            }
        }
        QMetaObject::invokeMethod(
            this,
            [this, message] {
                if (!message.isEmpty())
                    say(message);
                shown_.reset();
                // Done after a failed clear too, so the table then lists what the store still
                // holds.
                model_->reload();
                emit historyChanged();
            },
            Qt::QueuedConnection);
    });
}

} // namespace qev::historyview
