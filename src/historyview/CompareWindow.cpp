/*
 * Shows two XML documents with a table of their differences, worked out in the background. Opening
 * the window shows both texts at once and starts a thread, which compares them and posts the
 * result back to the window's thread. There the differences are kept in a list whose order is that
 * of the table's rows, so a chosen row leads to its entry and from there to a line in each
 * document. The signal that the comparison has ended is sent for a failure as well as for a
 * result.
 */
#include "historyview/CompareWindow.h"

#include "platform/ui/LargeTextView.h"

#include "platform/core/Exception.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QSplitter>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

namespace qev::historyview {
namespace {

// The byte offsets where a line (from 1) starts and ends; the end of the text past its last line.
std::pair<qsizetype, qsizetype> lineBounds(QByteArrayView text, int line) {
    qsizetype start = 0;
    for (int current = 1; current < line; ++current) {
        const qsizetype next = text.indexOf('\n', start);
        if (next < 0)
            return {text.size(), text.size()};
        start = next + 1;
    }
    qsizetype end = text.indexOf('\n', start);
    return {start, end < 0 ? text.size() : end};
}

} // namespace

// Call it on the GUI thread, since it makes widgets. The window deletes itself when closed, so a
// caller that keeps the pointer must watch for that.
CompareWindow* CompareWindow::open(QWidget* owner, const QByteArray& first, const QString& firstName,
                                   const QByteArray& second, const QString& secondName) {
    auto* window = new CompareWindow(owner, first, firstName, second, secondName);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    QPointer<CompareWindow> target(window);
    // The byte arrays are captured by value but share their data, so large documents are not
    // copied, and the thread's hold on them outlasts the window.
    QThread* thread = QThread::create([target, first, firstName, second, secondName] {
        compare::ComparisonResult result;
        QString failure;
        // An exception leaving the thread's function would end the program, so it travels to the
        // window as text instead.
        try {
            result = compare::compareXml(compare::XmlSource::fromBytes(first, firstName),
                                         compare::XmlSource::fromBytes(second, secondName));
        } catch (const std::exception& error) {
            failure = messageOf(error);
        }
        // A window closed meanwhile takes no result: the queued call goes with it.
        QMetaObject::invokeMethod(
            target.data() ? static_cast<QObject*>(target.data()) : QCoreApplication::instance(),
            [target, result = std::move(result), failure] {
                // If the window had already gone when the result was posted, the application
                // object receives the call, and there is nothing left to show it in.
                if (target)
                    target->showResult(result, failure);
            },
            Qt::QueuedConnection);
    });
    // The thread object has no parent, so it deletes itself once it has finished.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return window;
}

// Leaves the window usable while the comparison runs: both documents can be read, the table is
// empty and the summary says that work is going on.
CompareWindow::CompareWindow(QWidget* owner, const QByteArray& first, const QString& firstName,
                             const QByteArray& second, const QString& secondName)
    : QWidget(owner, Qt::Window), first_(first), second_(second) {
    setObjectName(QStringLiteral("frmCompare"));
    setWindowTitle(QStringLiteral("Compare %1 with %2").arg(firstName, secondName));
    summary_ = new QLabel(QStringLiteral("Comparing…"));
    summary_->setObjectName(QStringLiteral("lblCompareSummary"));
    differences_ = new QTableWidget(0, 4);
    differences_->setObjectName(QStringLiteral("tvDifferences"));
    differences_->setHorizontalHeaderLabels(
        {QStringLiteral("Path"), QStringLiteral("Difference"), firstName, secondName});
    differences_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    differences_->setSelectionBehavior(QAbstractItemView::SelectRows);
    differences_->setSelectionMode(QAbstractItemView::SingleSelection);
    differences_->verticalHeader()->hide();
    differences_->horizontalHeader()->setStretchLastSection(true);
    differences_->setColumnWidth(0, 360);
    differences_->setColumnWidth(1, 130);
    differences_->setColumnWidth(2, 200);
    firstView_ = new ui::LargeTextView;
    firstView_->setObjectName(QStringLiteral("memoFirst"));
    // The view gets the same bytes that first_ keeps, so offsets counted in first_ fit the view.
    // The second document is handled alike.
    firstView_->setBytes(first_);
    secondView_ = new ui::LargeTextView;
    secondView_->setObjectName(QStringLiteral("memoSecond"));
    secondView_->setBytes(second_);
    auto* documents = new QSplitter(Qt::Horizontal);
    documents->addWidget(firstView_);
    documents->addWidget(secondView_);
    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(differences_);
    split->addWidget(documents);
    // Index 1 is the pair of documents, which is favoured when the window grows taller.
    split->setStretchFactor(1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary_);
    layout->addWidget(split, 1);
    resize(1100, 700);
    // The current cell changes by keyboard as well as by mouse. Its row is -1 when no cell is
    // current, which showDifference ignores.
    connect(differences_, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { showDifference(row); });
}

void CompareWindow::showResult(const compare::ComparisonResult& result, const QString& failure) {
    if (!failure.isEmpty()) {
        summary_->setText(failure);
        // Sent here too, so that whoever waits for the comparison also hears the end of a failed
        // one.
        emit compared();
        return;
    }
    // Set before the table gets its rows, because showDifference looks a row up here by its
    // number.
    shown_ = result.differences;
    if (result.same())
        summary_->setText(QStringLiteral("The documents are the same as XML"));
    else if (result.total > qint64(shown_.size()))
        summary_->setText(
            QStringLiteral("%1 differences; the first %2 are listed").arg(result.total).arg(shown_.size()));
    else
        summary_->setText(QStringLiteral("%1 differences").arg(result.total));
    differences_->setRowCount(static_cast<int>(shown_.size()));
    for (int row = 0; row < differences_->rowCount(); ++row) {
        const compare::XmlDifference& difference = shown_[static_cast<size_t>(row)];
        // The table takes ownership of its items.
        differences_->setItem(row, 0, new QTableWidgetItem(difference.path));
        differences_->setItem(row, 1, new QTableWidgetItem(compare::captionOf(difference.kind)));
        differences_->setItem(row, 2, new QTableWidgetItem(difference.first));
        differences_->setItem(row, 3, new QTableWidgetItem(difference.second));
    }
    emit compared();
}

void CompareWindow::showDifference(int row) {
    if (row < 0 || row >= int(shown_.size()))
        return;
    const compare::XmlDifference& difference = shown_[static_cast<size_t>(row)];
    const auto select = [](ui::LargeTextView* view, const QByteArray& text, compare::DocumentPosition at) {
        // A difference without a line on this side leaves the view's earlier selection as it is.
        if (at.line <= 0)
            return;
        // Selects the whole line by its byte offsets, which are found by scanning the document
        // anew for each choice.
        const auto [start, end] = lineBounds(text, at.line);
        view->setSelection(start, end);
    };
    select(firstView_, first_, difference.firstPosition);
    select(secondView_, second_, difference.secondPosition);
}

} // namespace qev::historyview
