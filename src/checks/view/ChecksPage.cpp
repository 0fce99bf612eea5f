/*
 * Lists the problems in a tree with up to three headings: unusable schemas, the request and the
 * answer. The show methods fill one heading each and leave the others alone; all go through
 * group(), which finds, creates, empties or removes a heading. Headings carry their group number
 * and problem rows the whole problem as item data, so choosing a row under the answer can pass its
 * problem on by signal.
 */
#include "checks/view/ChecksPage.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qev::checks {
namespace {

// The groups, in the order they are listed.
enum Group { Schemas = 0, Request = 1, Answer = 2 };
// Two roles on column 0: the first is set on headings and gives their group, the second on problem
// rows and holds a copy of the ValidationProblem.
constexpr int kGroupRole = Qt::UserRole;
constexpr int kProblemRole = Qt::UserRole + 1;

} // namespace

ChecksPage::ChecksPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tsChecks"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    holdInvalid_ = new QCheckBox(holdBackText(), this);
    holdInvalid_->setObjectName(QStringLiteral("cbHoldInvalid"));
    holdInvalid_->setToolTip(
        QStringLiteral("When ticked, \"Pošlji\" asks before it sends a request the schema refuses"));
    layout->addWidget(holdInvalid_);
    list_ = new QTreeWidget(this);
    list_->setAccessibleName(QStringLiteral("Problems found"));
    list_->setObjectName(QStringLiteral("tvChecks"));
    list_->setHeaderLabels({QStringLiteral("Line"), QStringLiteral("Column"), QStringLiteral("Path"),
                            QStringLiteral("Message")});
    list_->setRootIsDecorated(true);
    // With equal heights the view need not measure each row, which counts when a report lists up
    // to 1000 of them.
    list_->setUniformRowHeights(true);
    list_->setAlternatingRowColors(true);
    list_->header()->setStretchLastSection(true);
    list_->setColumnWidth(0, 90);
    list_->setColumnWidth(1, 55);
    list_->setColumnWidth(2, 260);
    layout->addWidget(list_, 1);
    // The item is null when the tree has no current item left, and a heading has no parent; both
    // are passed over. Moving through the rows by keyboard emits the signal too, not only a click.
    connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item && item->parent() && item->parent()->data(0, kGroupRole).toInt() == Answer)
            emit answerProblemChosen(item->data(0, kProblemRole).value<ValidationProblem>());
    });
}

// Returns the heading emptied of its rows and ready to be filled, or null when the title is empty,
// which also removes the heading and the rows under it.
QTreeWidgetItem* ChecksPage::group(int order, const QString& title) {
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        if (item->data(0, kGroupRole).toInt() != order)
            continue;
        if (title.isEmpty()) {
            delete item;
            return nullptr;
        }
        // takeChildren detaches the rows and hands over their ownership, so they have to be
        // deleted here.
        qDeleteAll(item->takeChildren());
        item->setText(0, title);
        return item;
    }
    if (title.isEmpty())
        return nullptr;
    int at = 0;
    // Stops at the first heading of a higher group. With Schemas (0) and Answer (2) present,
    // Request (1) passes the first and goes in at index 1.
    while (at < list_->topLevelItemCount() && list_->topLevelItem(at)->data(0, kGroupRole).toInt() < order)
        ++at;
    auto* item = new QTreeWidgetItem({title});
    item->setData(0, kGroupRole, order);
    item->setFirstColumnSpanned(false);
    list_->insertTopLevelItem(at, item);
    // Spanning is a property of the view, so it takes effect only once the item is in the tree;
    // without it the title would be cut to the narrow "Line" column.
    item->setFirstColumnSpanned(true);
    return item;
}

void ChecksPage::fill(int order, const QString& title, const ValidationReport& report) {
    QTreeWidgetItem* parent = group(order, title);
    if (!parent)
        return;
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(report.problems.size()));
    for (const ValidationProblem& p : report.problems) {
        // A line or column of 0 means unknown and is shown as an empty cell.
        auto* row =
            new QTreeWidgetItem({p.line > 0 ? QString::number(p.line) : QString(),
                                 p.column > 0 ? QString::number(p.column) : QString(), p.path, p.message});
        row->setToolTip(3, p.message);
        row->setData(0, kProblemRole, QVariant::fromValue(p));
        rows << row;
    }
    // The count goes past the list once the limit is reached: with 1200 problems and 1000 listed,
    // the last row says 200 more. The new row is not yet in rows when its size is read.
    if (report.problemCount > static_cast<int>(report.problems.size()))
        rows << new QTreeWidgetItem(
            {QString(), QString(), QString(),
             QStringLiteral("… and %1 more problems, not listed").arg(report.problemCount - rows.size())});
    // Added in one go, so the view handles a single insertion instead of one for each row.
    parent->addChildren(rows);
    parent->setExpanded(true);
}

void ChecksPage::showSchemaFailures(const QStringList& failures) {
    // No failures give an empty title, so the heading left by the schema before is removed.
    QTreeWidgetItem* parent = group(
        Schemas, failures.isEmpty() ? QString() : QStringLiteral("Schemas that cannot be used for checks"));
    if (!parent)
        return;
    for (const QString& failure : failures) {
        auto* row = new QTreeWidgetItem({QString(), QString(), QString(), failure});
        row->setToolTip(3, failure);
        parent->addChild(row);
    }
    parent->setExpanded(true);
}

// An empty title takes the request's results off the page, whatever the report holds.
void ChecksPage::showRequest(const QString& title, const ValidationReport& report) {
    fill(Request, title, report);
}

void ChecksPage::showAnswer(const QString& title, const ValidationReport& report) {
    fill(Answer, title, report);
}

} // namespace qev::checks
