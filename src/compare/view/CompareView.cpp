#include "compare/view/CompareView.h"

#include "compare/CompareError.h"
#include "compare/PositionOffsets.h"
#include "platform/core/TextEncoding.h"
#include "platform/ui/LargeTextView.h"
#include "platform/ui/NamedWidget.h"

#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <vector>

namespace qev::compare {
namespace {

// Where a row's difference lies in each document's text: its start tag's first byte, -1 for none.
constexpr int kFirstOffset = Qt::UserRole;
constexpr int kSecondOffset = Qt::UserRole + 1;

using ui::named;

// The views read UTF-8: a document in another encoding is shown decoded (its lines and characters
// stay where the positions of the report count them).
QByteArray shownText(const QByteArray& bytes) {
    return text::isValidUtf8(bytes) ? bytes : text::decodeRequestFile(bytes).text.toUtf8();
}

QWidget* titled(QLabel* title, QWidget* view) {
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(title);
    layout->addWidget(view, 1);
    return pane;
}

} // namespace

struct CompareView::Outcome {
    QByteArray firstText;
    QByteArray secondText;
    compare::ComparisonResult result;
    std::vector<qsizetype> firstOffsets;
    std::vector<qsizetype> secondOffsets;
    QString failure;
};

CompareView::CompareView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CompareView"));
    status_ = named(new QLabel, "lblCompareStatus");
    list_ = named(new QTreeWidget, "lvDifferences");
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setAlternatingRowColors(true);
    list_->setHeaderLabels({QStringLiteral("Path"), QStringLiteral("Difference"), QString(), QString()});
    list_->header()->resizeSection(0, 360);
    list_->header()->resizeSection(1, 130);
    list_->header()->resizeSection(2, 180);
    firstTitle_ = named(new QLabel, "lblFirstDocument");
    secondTitle_ = named(new QLabel, "lblSecondDocument");
    firstText_ = named(new ui::LargeTextView, "MemoFirstDocument");
    secondText_ = named(new ui::LargeTextView, "MemoSecondDocument");

    auto* documents = new QSplitter(Qt::Horizontal);
    documents->addWidget(titled(firstTitle_, firstText_));
    documents->addWidget(titled(secondTitle_, secondText_));
    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(list_);
    split->addWidget(documents);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(status_);
    layout->addWidget(split, 1);

    connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { select(item); });
}

CompareView::~CompareView() {
    stop();
}

void CompareView::stop() {
    work_.stop();
    work_.waitUntilIdle(); // soon: the comparison looks at the request at every element
}

CompareView* CompareView::makeWindow(const QString& title, Document first, Document second,
                                     compare::CompareOptions options) {
    auto* view = new CompareView;
    view->setWindowFlag(Qt::Window);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setWindowTitle(title);
    view->resize(1100, 700);
    view->compare(std::move(first), std::move(second), std::move(options));
    return view;
}

void CompareView::compare(Document first, Document second, compare::CompareOptions options) {
    comparing_ = true;
    list_->clear();
    firstText_->setBytes(QByteArray());
    secondText_->setBytes(QByteArray());
    firstTitle_->setText(first.title);
    secondTitle_->setText(second.title);
    list_->headerItem()->setText(2, first.title);
    list_->headerItem()->setText(3, second.title);
    status_->setText(QStringLiteral("Comparing…"));
    work_.startLatest([this, first = std::move(first), second = std::move(second),
                       options = std::move(options)](const work::BackgroundWork::Task& task) mutable {
        const std::stop_token stop = task.stopToken();
        auto outcome = std::make_shared<Outcome>();
        options.stop = stop;
        try {
            outcome->result =
                compare::compareXml(compare::XmlSource::fromBytes(first.bytes, first.title),
                                    compare::XmlSource::fromBytes(second.bytes, second.title), options);
        } catch (const compare::CompareCancelled&) {
            return;
        } catch (const compare::CompareError& e) {
            outcome->failure = e.message();
        }
        outcome->firstText = shownText(first.bytes);
        outcome->secondText = shownText(second.bytes);
        std::vector<compare::DocumentPosition> inFirst;
        std::vector<compare::DocumentPosition> inSecond;
        for (const compare::XmlDifference& d : outcome->result.differences) {
            inFirst.push_back(d.firstPosition);
            inSecond.push_back(d.secondPosition);
        }
        outcome->firstOffsets = compare::offsetsOf(outcome->firstText, inFirst);
        outcome->secondOffsets = compare::offsetsOf(outcome->secondText, inSecond);
        if (stop.stop_requested())
            return;
        // Dropped with the view, should it go first, and passed over when a newer comparison has
        // started meanwhile.
        task.deliver([this, outcome] { present(*outcome); });
    });
}

void CompareView::present(const Outcome& outcome) {
    comparing_ = false;
    firstText_->setBytes(outcome.firstText);
    secondText_->setBytes(outcome.secondText);
    const compare::ComparisonResult& result = outcome.result;
    if (!outcome.failure.isEmpty())
        status_->setText(outcome.failure);
    else if (result.same())
        status_->setText(QStringLiteral("The documents are the same"));
    else if (result.total > static_cast<qint64>(result.differences.size()))
        status_->setText(QStringLiteral("%1 differences, the first %2 listed")
                             .arg(result.total)
                             .arg(result.differences.size()));
    else
        status_->setText(result.total == 1 ? QStringLiteral("1 difference")
                                           : QStringLiteral("%1 differences").arg(result.total));
    QList<QTreeWidgetItem*> items;
    for (std::size_t k = 0; k < result.differences.size(); ++k) {
        const compare::XmlDifference& d = result.differences[k];
        auto* item = new QTreeWidgetItem(
            {d.path, compare::captionOf(d.kind), compare::firstValueText(d), compare::secondValueText(d)});
        item->setToolTip(0, d.secondPath == d.path || d.secondPath.isEmpty()
                                ? d.path
                                : QStringLiteral("%1\n%2").arg(d.path, d.secondPath));
        item->setData(0, kFirstOffset, outcome.firstOffsets[k]);
        item->setData(0, kSecondOffset, outcome.secondOffsets[k]);
        items << item;
    }
    list_->addTopLevelItems(items);
    emit compared();
}

void CompareView::select(QTreeWidgetItem* item) {
    if (!item)
        return;
    const auto selectTag = [](ui::LargeTextView* view, qsizetype offset) {
        if (offset < 0) {
            view->setSelection(0, 0);
            return;
        }
        // The cursor at the tag's start, so that the start shows.
        view->setSelection(compare::startTagEnd(view->bytes(), offset), offset);
    };
    selectTag(firstText_, item->data(0, kFirstOffset).value<qsizetype>());
    selectTag(secondText_, item->data(0, kSecondOffset).value<qsizetype>());
}

} // namespace qev::compare
