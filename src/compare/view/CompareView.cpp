/*
 * Shows two documents side by side with a list of their differences. compare() clears the view and
 * starts background work that compares, lays out and aligns the documents into an Outcome;
 * present() then puts it into the widgets. Choosing a row, by mouse, button or key, ends in
 * select(), which moves both texts to the same aligned line. List rows, reported differences and
 * aligned differences share one index, and following_ keeps the two scroll bars from answering
 * each other.
 */
#include "compare/view/CompareView.h"

#include "compare/CompareError.h"
#include "compare/view/DifferenceColours.h"
#include "compare/view/DocumentLayout.h"
#include "compare/view/LineOffsets.h"
#include "compare/view/ScrollBarMarks.h"
#include "compare/view/SideBySideText.h"
#include "platform/core/TextEncoding.h"
#include "platform/ui/LargeTextView.h"
#include "platform/ui/NamedWidget.h"
#include "platform/ui/TextMarks.h"
#include "platform/xml/XmlDocument.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <vector>

namespace qev::compare {
namespace {

// Lines shown above a chosen difference, so that what leads to it shows too.
constexpr int kLinesAbove = 3;

using ui::named;

// The views read UTF-8: a document in another encoding is shown decoded (its lines and characters
// stay where the positions of the report count them).
QByteArray shownText(const QByteArray& bytes) {
    // Valid UTF-8 is returned as it is, sharing its data instead of being converted.
    return text::isValidUtf8(bytes) ? bytes : text::decodeRequestFile(bytes).text.toUtf8();
}

// The layout gives the title and the view to the pane as children; the pane itself has no parent
// until the caller adds it to a splitter.
QWidget* titled(QLabel* title, QWidget* view) {
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(title);
    layout->addWidget(view, 1);
    return pane;
}

// Text, attribute and namespace changes concern an element both sides have, so they all count as
// changed lines.
MarkStyle rowStyleOf(DifferenceKind kind) {
    return kind == DifferenceKind::MissingElement ? FirstOnlyLines
           : kind == DifferenceKind::ExtraElement ? SecondOnlyLines
                                                  : ChangedLines;
}

} // namespace

// Filled by the background work and handed over whole, then kept as shown_ for as long as its
// texts are on screen. An empty failure means that comparison and layout both succeeded.
struct CompareView::Outcome {
    compare::ComparisonResult result;
    SideBySideText text;     // laid out and aligned, when both documents are XML
    LineOffsets firstLines;  // over text.first.text
    LineOffsets secondLines; // over text.second.text
    QString failure;
};

CompareView::CompareView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CompareView"));
    status_ = named(new QLabel, "lblCompareStatus");
    counter_ = named(new QLabel, "lblDifferenceCounter");
    counter_->setAccessibleName(QStringLiteral("Difference"));
    previous_ = named(new QPushButton(QStringLiteral("Previous difference")), "btnPreviousDifference");
    next_ = named(new QPushButton(QStringLiteral("Next difference")), "btnNextDifference");
    previous_->setToolTip(QStringLiteral("Previous difference (Shift+F8)"));
    next_->setToolTip(QStringLiteral("Next difference (F8)"));
    previous_->setEnabled(false);
    next_->setEnabled(false);
    list_ = named(new QTreeWidget, "lvDifferences");
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setAlternatingRowColors(true);
    // The last two headings stay blank until compare() fills in the document titles.
    list_->setHeaderLabels({QStringLiteral("Path"), QStringLiteral("Difference"), QString(), QString()});
    list_->header()->resizeSection(0, 360);
    list_->header()->resizeSection(1, 130);
    list_->header()->resizeSection(2, 180);
    firstTitle_ = named(new QLabel, "lblFirstDocument");
    secondTitle_ = named(new QLabel, "lblSecondDocument");
    firstText_ = named(new ui::LargeTextView, "MemoFirstDocument");
    secondText_ = named(new ui::LargeTextView, "MemoSecondDocument");
    firstMarkers_ = new ScrollBarMarks(firstText_->verticalScrollBar());
    secondMarkers_ = new ScrollBarMarks(secondText_->verticalScrollBar());

    auto* bar = new QHBoxLayout;
    bar->addWidget(status_, 1);
    bar->addWidget(counter_);
    bar->addWidget(previous_);
    bar->addWidget(next_);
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
    layout->addLayout(bar);
    layout->addWidget(split, 1);

    // The one way into select(): buttons and keys only change the current row, and this signal
    // does the rest.
    connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { select(item); });
    connect(next_, &QPushButton::clicked, this, [this] { nextDifference(); });
    connect(previous_, &QPushButton::clicked, this, [this] { previousDifference(); });
    auto* nextKey = new QShortcut(QKeySequence(Qt::Key_F8), this);
    auto* previousKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F8), this);
    // The keys work while the focus is anywhere inside this view, and do not reach across to
    // another comparison in the same window.
    nextKey->setContext(Qt::WidgetWithChildrenShortcut);
    previousKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(nextKey, &QShortcut::activated, this, [this] { nextDifference(); });
    connect(previousKey, &QShortcut::activated, this, [this] { previousDifference(); });
    for (ui::LargeTextView* view : {firstText_, secondText_})
        connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this,
                [this, view] { followScroll(view); });
    // Scroll bars signal only a real change of value, so these two opposite connections come to
    // rest instead of calling each other endlessly.
    connect(firstText_->horizontalScrollBar(), &QScrollBar::valueChanged, secondText_->horizontalScrollBar(),
            &QScrollBar::setValue);
    connect(secondText_->horizontalScrollBar(), &QScrollBar::valueChanged, firstText_->horizontalScrollBar(),
            &QScrollBar::setValue);
    showCounter();
}

// The background work holds a pointer to this view, so it has to end before the members are
// destroyed.
CompareView::~CompareView() {
    stop();
}

void CompareView::stop() {
    work_.stop();
    work_.waitUntilIdle(); // soon: the comparison and the layout look at the request every few elements
}

// The window is returned with its comparison already started but not yet shown. It deletes itself
// when closed, so the caller must not delete it afterwards or rely on the pointer.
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
    // The old outcome is let go before the widgets are emptied, so that select() and
    // followScroll(), if clearing sets off their signals, find nothing shown and leave the texts
    // alone.
    comparing_ = true;
    shown_.reset();
    list_->clear();
    // The marks are taken off before the text they were made for.
    firstText_->setMarks(nullptr);
    secondText_->setMarks(nullptr);
    firstText_->setBytes(QByteArray());
    secondText_->setBytes(QByteArray());
    firstMarkers_->setMarkers({});
    secondMarkers_->setMarkers({});
    firstTitle_->setText(first.title);
    secondTitle_->setText(second.title);
    list_->headerItem()->setText(2, first.title);
    list_->headerItem()->setText(3, second.title);
    status_->setText(QStringLiteral("Comparing…"));
    showCounter();
    // The work owns its copies of the documents and options and touches no widget; its outcome
    // reaches the view only through deliver().
    work_.startLatest([this, first = std::move(first), second = std::move(second),
                       options = std::move(options)](const work::BackgroundWork::Task& task) mutable {
        const std::stop_token stop = task.stopToken();
        auto outcome = std::make_shared<Outcome>();
        // Replaces whatever token the caller put into the options, so that stopping this work also
        // stops the comparison.
        options.stop = stop;
        try {
            outcome->result =
                compare::compareXml(compare::XmlSource::fromBytes(first.bytes, first.title),
                                    compare::XmlSource::fromBytes(second.bytes, second.title), options);
            // Laid out one after the other, each document's layout finding the differences' elements.
            std::vector<DocumentPosition> inFirst, inSecond;
            // Both lists get one entry per difference, in the same order, so that the places found
            // by the layout can be matched to differences by index.
            for (const XmlDifference& d : outcome->result.differences) {
                inFirst.push_back(d.firstPosition);
                inSecond.push_back(d.secondPosition);
            }
            const auto layOut = [&](const Document& document, const std::vector<DocumentPosition>& wanted) {
                const QByteArray utf8 = shownText(document.bytes);
                return layOutDocument(document.bytes, utf8, document.title, wanted, options.ignored, stop);
            };
            LaidOutDocument firstLaidOut = layOut(first, inFirst);
            LaidOutDocument secondLaidOut = layOut(second, inSecond);
            outcome->text = alignDocuments(std::move(firstLaidOut), std::move(secondLaidOut),
                                           outcome->result.differences);
        } catch (const compare::CompareCancelled&) {
            // Nothing is delivered, so the view stays as the latest call of compare() left it.
            return;
        } catch (const compare::CompareError& e) {
            // The result is still empty here, as the comparison threw before it was assigned. The
            // texts are filled in all the same, so that the user can read both documents next to
            // the message.
            outcome->failure = e.message();
            outcome->text.first.text = shownText(first.bytes);
            outcome->text.second.text = shownText(second.bytes);
        } catch (const xml::XmlError& e) {
            // Compared as XML, yet not laid out: shown as written.
            outcome->failure = e.message();
            // The differences found remain in the result and are still listed. Without aligned
            // places, though, choosing one moves neither text and the scroll bars get no markers.
            outcome->text = {};
            outcome->text.first.text = shownText(first.bytes);
            outcome->text.second.text = shownText(second.bytes);
        }
        // Asked again because the paths through the error handlers arrive here too, and indexing
        // the lines of large texts is wasted on a stopped comparison.
        if (stop.stop_requested())
            return;
        // Built last, because the offsets must belong to the texts finally chosen, be they laid
        // out or as written.
        outcome->firstLines = LineOffsets(outcome->text.first.text);
        outcome->secondLines = LineOffsets(outcome->text.second.text);
        // Dropped with the view, should it go first, and passed over when a newer comparison has
        // started meanwhile.
        task.deliver([this, outcome] { present(outcome); });
    });
}

// Puts a finished outcome on screen. shown_ is set before the texts and the list, since the
// handlers they may set off and applyColours() read from it.
void CompareView::present(const std::shared_ptr<Outcome>& outcome) {
    comparing_ = false;
    shown_ = outcome;
    const SideBySideText& text = outcome->text;
    firstText_->setBytes(text.first.text);
    secondText_->setBytes(text.second.text);
    const std::vector<ui::TextMarkStyle> styles = markStyles(palette());
    // The marks are kept as members as well as given to the views, so that applyColours() can
    // restyle them later without building them anew.
    firstMarks_ = std::make_shared<ui::TextMarks>(styles, text.first.rowMarks, text.first.spanMarks);
    secondMarks_ = std::make_shared<ui::TextMarks>(styles, text.second.rowMarks, text.second.spanMarks);
    firstText_->setMarks(firstMarks_);
    secondText_->setMarks(secondMarks_);
    const compare::ComparisonResult& result = outcome->result;
    // A failure is tested first: an unfilled result has a total of 0 and would otherwise be
    // announced as two equal documents. When the limit cut the list, both numbers are told, such
    // as 1500 differences with the first 1000 listed.
    if (!outcome->failure.isEmpty())
        status_->setText(outcome->failure);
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
    // Rows are added in the order of the differences, and select() uses the row number as the
    // index. Sorting the list would break that link.
    for (const compare::XmlDifference& d : result.differences) {
        auto* item = new QTreeWidgetItem(
            {d.path, compare::captionOf(d.kind), compare::firstValueText(d), compare::secondValueText(d)});
        // The second path is added only where it says something new, for instance when the same
        // element is Row[3] in one document and Row[4] in the other.
        item->setToolTip(0, d.secondPath == d.path || d.secondPath.isEmpty()
                                ? d.path
                                : QStringLiteral("%1\n%2").arg(d.path, d.secondPath));
        items << item;
    }
    list_->addTopLevelItems(items);
    applyColours();
    showCounter();
    emit compared();
}

// Runs after each outcome and again whenever the palette changes, as between light and dark.
// Before the first outcome, and while a comparison runs, there is nothing to colour.
void CompareView::applyColours() {
    if (!shown_)
        return;
    const std::vector<ui::TextMarkStyle> styles = markStyles(palette());
    for (const auto& marks : {firstMarks_, secondMarks_})
        if (marks)
            marks->setStyles(styles);
    // The styles were changed inside the marks, so the views are asked to repaint.
    firstText_->viewport()->update();
    secondText_->viewport()->update();
    // One marker per difference in each side's scroll bar, where its lines are in the aligned text.
    const auto& differences = shown_->result.differences;
    const auto& aligned = shown_->text.differences;
    const double lines = std::max(1, shown_->text.lineCount);
    std::vector<ScrollBarMarks::Marker> markers;
    for (std::size_t k = 0; k < aligned.size() && k < differences.size(); ++k)
        if (aligned[k].line >= 0)
            markers.push_back(
                {aligned[k].line / lines, scrollMarkColour(rowStyleOf(differences[k].kind), palette())});
    firstMarkers_->setMarkers(markers);
    secondMarkers_->setMarkers(std::move(markers));
}

void CompareView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColours();
}

// The row of the chosen difference, or -1 when none is chosen; the callers count on that -1.
int CompareView::currentDifference() const {
    QTreeWidgetItem* item = list_->currentItem();
    return item ? list_->indexOfTopLevelItem(item) : -1;
}

// With nothing chosen, -1 + 1 picks the first row. At the last row it stays there.
void CompareView::nextDifference() {
    const int count = list_->topLevelItemCount();
    if (count > 0)
        choose(std::min(currentDifference() + 1, count - 1));
}

// Stops at the first row, which is also where it goes when nothing is chosen yet.
void CompareView::previousDifference() {
    if (list_->topLevelItemCount() > 0)
        choose(std::max(currentDifference() - 1, 0));
}

// Choosing the row that is already current gives no signal, so the texts are not scrolled back to
// it.
void CompareView::choose(int row) {
    list_->setCurrentItem(list_->topLevelItem(row));
}

// Reads its numbers from the list, so it must run after the list or its current row has changed.
void CompareView::showCounter() {
    const int count = list_->topLevelItemCount();
    const int current = currentDifference();
    counter_->setText(count == 0     ? QString()
                      : current >= 0 ? QStringLiteral("%1 of %2").arg(current + 1).arg(count)
                      : count == 1   ? QStringLiteral("1 difference")
                                     : QStringLiteral("%1 differences").arg(count));
    // With nothing chosen, current is -1: going back is disabled, while going on is enabled as
    // soon as there is one row.
    previous_->setEnabled(count > 0 && current > 0);
    next_->setEnabled(count > 0 && current < count - 1);
}

// Brings both texts to the chosen difference. The counter is updated even when there is no item;
// the rest is left out when the row has no aligned place, as after a failed layout.
void CompareView::select(QTreeWidgetItem* item) {
    showCounter();
    const int row = item ? list_->indexOfTopLevelItem(item) : -1;
    if (!shown_ || row < 0 || std::size_t(row) >= shown_->text.differences.size())
        return;
    const AlignedDifference& aligned = shown_->text.differences[std::size_t(row)];
    const XmlDifference& difference = shown_->result.differences[std::size_t(row)];
    {
        // Both sides to the same aligned line, a few lines above the difference.
        const QScopedValueRollback own(following_, true);
        const int top = std::max(0, aligned.line - kLinesAbove);
        if (aligned.line >= 0) {
            firstText_->showAtTop(shown_->firstLines.startOf(top));
            secondText_->showAtTop(shown_->secondLines.startOf(top));
        }
        const auto selectTag = [](ui::LargeTextView* view, ByteRange tag) {
            // The cursor at the tag's start, so that the start shows.
            if (tag.start < 0)
                view->setSelection(0, 0);
            else
                view->setSelection(tag.end, tag.start);
        };
        selectTag(firstText_, aligned.firstSelection);
        selectTag(secondText_, aligned.secondSelection);
    }
    // Said in words too: the kind and the path of the difference chosen.
    const QString description = QStringLiteral("%1: %2").arg(captionOf(difference.kind), difference.path);
    for (QWidget* widget : std::initializer_list<QWidget*>{firstText_, secondText_, list_}) {
        widget->setAccessibleDescription(description);
        // Assistive technology is told of the new description only when some is listening.
        if (QAccessible::isActive()) {
            QAccessibleEvent changed(widget, QAccessible::DescriptionChanged);
            QAccessible::updateAccessibility(&changed);
        }
    }
}

// Keeps the other text at the same line number, because aligned lines share their number while
// their byte offsets differ.
void CompareView::followScroll(ui::LargeTextView* from) {
    if (following_ || !shown_)
        return;
    // Moving the other view changes its scroll bar, which calls this method again; the flag makes
    // that inner call return at once and is put back on leaving.
    const QScopedValueRollback own(following_, true);
    const bool fromFirst = from == firstText_;
    const int line = (fromFirst ? shown_->firstLines : shown_->secondLines).lineOf(from->topOffset());
    ui::LargeTextView* other = fromFirst ? secondText_ : firstText_;
    other->showAtTop((fromFirst ? shown_->secondLines : shown_->firstLines).startOf(line));
}

} // namespace qev::compare
