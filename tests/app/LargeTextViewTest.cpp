// The large-text view of "Request" and "Response": its rows, its search, and the view driven with the
// mouse and the keyboard.
#include "platform/ui/LargeTextView.h"
#include "platform/ui/TextRowIndex.h"
#include "platform/ui/TextSearch.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace qev::ui;

namespace {

// Every row of a text as the index wraps it, following the rows one by one.
QStringList wrapped(const QByteArray& bytes, int columns) {
    TextRowIndex index;
    index.reset(bytes, columns);
    QStringList rows;
    for (qsizetype start = 0;;) {
        const TextRowIndex::Row row = index.rowAt(start);
        rows << index.rowText(row).text;
        if (row.next < 0)
            return rows;
        start = row.next;
    }
}

QByteArray words(qsizetype size) {
    static const char* const kWords[] = {"lorem ", "ipsum ", "dolor ", "sit ", "amet, ", "<consectetur/> "};
    QByteArray out;
    out.reserve(size);
    for (int i = 0; out.size() < size; ++i)
        out += kWords[i % 6];
    out.truncate(size);
    return out;
}

// Words of the given size with a needle at two places: "Needle" at the first, "NEEDLE" at the second.
QByteArray withNeedles(qsizetype size, qsizetype first, qsizetype second) {
    QByteArray text = words(size);
    text.replace(first, 6, "Needle");
    text.replace(second, 6, "NEEDLE");
    return text;
}

} // namespace

TEST(TextRowIndex, WrapsWordsAndBreaksLines) {
    const struct {
        QByteArray text;
        QStringList rows;
    } cases[] = {
        {"", {""}},
        {"abc", {"abc"}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb\r", {"a", "b", ""}},
        {"a\rb\n\nc", {"a", "b", "", "c"}},
        {"hello world again", {"hello ", "world ", "again"}},
        {"abcdefghijklmnopqrstuvwxy", {"abcdefghij", "klmnopqrst", "uvwxy"}},
        {"0123456789 x", {"0123456789 ", "x"}},
        {"ab cdefghijklmn", {"ab ", "cdefghijkl", "mn"}},
        {QString("čćžšđčćžšđčć").toUtf8(), {"čćžšđčćžšđ", "čć"}},
        {"\tab\tc", {"\tab\t", "c"}},
        {"\xff\xfe"
         "abcdefghij",
         {"\ufffd\ufffdabcdefgh", "ij"}},
        {QString("😀bcdefghijk").toUtf8(), {"😀bcdefghij", "k"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wrapped(c.text, 10), c.rows) << c.text.toStdString();
}

TEST(TextRowIndex, KeptStartsAgreeWithTheRowsOneByOne) {
    // Lines of every length, so that rows wrap, break and end empty, across many kept starts.
    QByteArray text;
    for (int i = 0; i < 3000; ++i)
        text += words(i % 97) + (i % 5 == 0 ? "\r\n" : "\n");
    TextRowIndex index;
    index.reset(text, 23);
    while (!index.build(1000)) {
    }
    std::vector<qsizetype> starts;
    for (qsizetype start = 0;;) {
        starts.push_back(start);
        const qsizetype next = index.rowAt(start).next;
        if (next < 0)
            break;
        start = next;
    }
    ASSERT_EQ(index.rowCount(), qsizetype(starts.size()));
    TextRowIndex fresh; // asked out of order, before it has indexed anything
    fresh.reset(text, 23);
    for (qsizetype row : {qsizetype(starts.size()) - 1, qsizetype(0), qsizetype(640), qsizetype(1000)}) {
        EXPECT_EQ(fresh.rowStart(row), starts[size_t(row)]) << row;
        EXPECT_EQ(fresh.rowOf(starts[size_t(row)]), row) << row;
    }
    for (size_t row = 0; row < starts.size(); row += 7) {
        EXPECT_EQ(index.rowStart(qsizetype(row)), starts[row]);
        EXPECT_EQ(index.rowOf(starts[row]), qsizetype(row));
        const TextRowIndex::Row r = index.rowAt(starts[row]);
        if (r.end > r.start) {
            EXPECT_EQ(index.rowOf(r.end - 1), qsizetype(row));
        }
    }
    EXPECT_EQ(index.rowOf(text.size()), qsizetype(starts.size()) - 1); // the empty row after the last break
}

TEST(TextSearch, FindsForwardAndBackwardWithOrWithoutCase) {
    const QByteArray text = "Alpha beta ALPHA gamma alpha";
    const struct {
        const char* needle;
        qsizetype from;
        SearchDirection direction;
        bool matchCase;
        qsizetype found;
    } cases[] = {
        {"alpha", 0, SearchDirection::Forward, false, 0},
        {"alpha", 1, SearchDirection::Forward, false, 11},
        {"alpha", 0, SearchDirection::Forward, true, 23},
        {"alpha", 24, SearchDirection::Forward, false, -1},
        {"alpha", 28, SearchDirection::Backward, false, 23},
        {"alpha", 23, SearchDirection::Backward, false, 11},
        {"alpha", 11, SearchDirection::Backward, true, -1},
        {"ALPHA", 28, SearchDirection::Backward, true, 11},
        {"a", 1, SearchDirection::Backward, false, 0},
        {"a", 0, SearchDirection::Backward, false, -1},
        {"gamma alpha!", 0, SearchDirection::Forward, false, -1},
        {"", 0, SearchDirection::Forward, false, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(findBytes(text, c.needle, c.from, c.direction, c.matchCase), c.found)
            << c.needle << " from " << c.from;
}

class LargeTextViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.resize(400, 300);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        view.setFocus();
    }

    // The middle of the character at an offset, in the viewport.
    QPoint at(qsizetype offset) {
        return view.positionOf(offset) + QPoint(2, view.fontMetrics().height() / 2);
    }

    bool rowVisible(qsizetype offset) {
        const QPoint p = view.positionOf(offset);
        return p.y() >= 0 && p.y() + view.fontMetrics().height() <= view.viewport()->height();
    }

    LargeTextView view;
};

TEST_F(LargeTextViewTest, TextHasCrLfLineBreaksAndBytesAreShared) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("a\nb"), QStringLiteral("a\r\nb")},
        {QStringLiteral("a\rb\r\n"), QStringLiteral("a\r\nb\r\n")},
        {QStringLiteral("a\r\n\r\nb\n"), QStringLiteral("a\r\n\r\nb\r\n")},
        {QStringLiteral("\n"), QStringLiteral("\r\n")},
        {QString(), QString()},
        {QStringLiteral("no\u00a0break\tspace čšž"), QStringLiteral("no\u00a0break\tspace čšž")},
    };
    for (const auto& [set, got] : cases) {
        view.setText(set);
        EXPECT_EQ(view.text(), got) << set.toStdString();
    }
    const QByteArray envelope = words(100000);
    view.setBytes(envelope);
    EXPECT_EQ(view.bytes().constData(), envelope.constData()); // not copied
    EXPECT_EQ(view.text(), QString::fromLatin1(envelope));
}

TEST_F(LargeTextViewTest, MouseAndKeyboardSelectAndCopy) {
    view.setText(QStringLiteral("alpha beta gamma\nsecond line\nthird"));
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, at(0) - QPoint(2, 0));
    QTest::mouseMove(view.viewport(), at(11) - QPoint(2, 0));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, at(11) - QPoint(2, 0));
    EXPECT_EQ(view.selectedText(), QStringLiteral("alpha beta "));

    QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(view.selectedText(), QStringLiteral("alpha beta gamma"));
    QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(view.selectedText(), QStringLiteral("alpha beta gamma\nsecond line\n"));
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("alpha beta gamma\nsecond line\n"));

    QTest::keyClick(&view, Qt::Key_Left); // collapses to the start
    EXPECT_FALSE(view.hasSelection());
    EXPECT_EQ(view.cursorPosition(), 0);
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view.selectedText(), QStringLiteral("alpha beta gamma\nsecond line\nthird"));

    // A double click takes a word; Ctrl+A and Ctrl+C take everything.
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at(19));
    EXPECT_EQ(view.selectedText(), QStringLiteral("second"));
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("alpha beta gamma\nsecond line\nthird"));
}

TEST_F(LargeTextViewTest, FindBarSearchesTheWholeLargeText) {
    const qsizetype size = 8 * 1024 * 1024, early = 100, late = size - 5000;
    view.setBytes(withNeedles(size, early, late));

    QTest::keyClick(&view, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(view.findBar()->isVisible());
    ASSERT_TRUE(view.findBar()->field()->hasFocus());
    QTest::keyClicks(view.findBar()->field(), QStringLiteral("needle"));
    const struct {
        Qt::KeyboardModifiers modifiers;
        qsizetype found;
    } steps[] = {{{}, early}, {{}, late}, {{}, early}, {Qt::ShiftModifier, late}, {Qt::ShiftModifier, early}};
    for (const auto& step : steps) {
        QTest::keyClick(view.findBar()->field(), Qt::Key_Return, step.modifiers);
        EXPECT_EQ(view.selectionStart(), step.found);
        EXPECT_EQ(view.selectedText().toLower(), QStringLiteral("needle"));
        EXPECT_TRUE(rowVisible(step.found)) << step.found;
        EXPECT_TRUE(view.findBar()->status().isEmpty());
    }

    view.findBar()->field()->clear();
    QTest::keyClicks(view.findBar()->field(), QStringLiteral("absent"));
    QTest::keyClick(view.findBar()->field(), Qt::Key_Return);
    EXPECT_EQ(view.findBar()->status(), QStringLiteral("Not found"));
    EXPECT_EQ(view.selectionStart(), early);

    QTest::keyClick(view.findBar()->field(), Qt::Key_Escape);
    EXPECT_FALSE(view.findBar()->isVisible());
    EXPECT_TRUE(view.hasFocus());
}

TEST_F(LargeTextViewTest, FindNextAsksForTheTextUntilOneWasSought) {
    view.setBytes("one two one two");
    // Nothing sought yet: F3 opens the bar as Ctrl+F does.
    QTest::keySequence(&view, QKeySequence::FindNext);
    ASSERT_TRUE(view.findBar()->isVisible());
    EXPECT_TRUE(view.findBar()->field()->hasFocus());
    QTest::keyClicks(view.findBar()->field(), QStringLiteral("two"));
    QTest::keyClick(view.findBar()->field(), Qt::Key_Escape);
    ASSERT_FALSE(view.findBar()->isVisible());

    // Then F3 and Shift+F3 go from match to match with the bar closed.
    QTest::keySequence(&view, QKeySequence::FindNext);
    EXPECT_EQ(view.selectionStart(), 4);
    QTest::keySequence(&view, QKeySequence::FindNext);
    EXPECT_EQ(view.selectionStart(), 12);
    QTest::keySequence(&view, QKeySequence::FindPrevious);
    EXPECT_EQ(view.selectionStart(), 4);
    EXPECT_FALSE(view.findBar()->isVisible());
}

TEST_F(LargeTextViewTest, LongLineWrapsAtTheWidthAndCtrlEndScrollsToTheEnd) {
    // One line of 20 MB, as an envelope comes: indexed between events, shown at once.
    const QByteArray line = words(20 * 1024 * 1024);
    view.setBytes(line);
    EXPECT_FALSE(view.indexComplete());
    EXPECT_EQ(view.offsetAt(at(7)), 7);
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0); // words wrap: nothing to the right
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.indexComplete(); }, 60000));
    const qsizetype rows = view.rowCount();
    EXPECT_GE(rows, line.size() / view.viewport()->width()); // at most one character per pixel a row
    EXPECT_EQ(view.verticalScrollBar()->maximum(), rows - view.visibleRowCount());

    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(view.cursorPosition(), line.size());
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    EXPECT_TRUE(rowVisible(line.size()));

    // Narrower: more rows, the same text at the top; too narrow: a horizontal scroll bar.
    const qsizetype top = view.offsetAt(QPoint(0, 0));
    view.resize(250, 300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.indexComplete(); }, 60000));
    EXPECT_GT(view.rowCount(), rows);
    EXPECT_LE(view.offsetAt(QPoint(0, 0)), top);
    EXPECT_GE(view.offsetAt(QPoint(view.viewport()->width(), view.viewport()->height())), top);
    view.resize(60, 300);
    EXPECT_GT(view.horizontalScrollBar()->maximum(), 0);
}

TEST_F(LargeTextViewTest, ResizedDeepInALongLineTheTopTextStaysAndSelectionAndSearchHold) {
    const qsizetype size = 20 * 1024 * 1024, early = 100, late = size - 3000;
    const QByteArray line = withNeedles(size, early, late);
    view.setBytes(line);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.indexComplete(); }, 60000));
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 10 * 9);
    const qsizetype top = view.offsetAt(QPoint(0, 0));
    ASSERT_GT(top, line.size() / 2);

    // Narrower, then wider again before the rows above are counted anew: the same text at the top.
    for (const int width : {330, 360}) {
        view.resize(width, 300);
        EXPECT_EQ(view.offsetAt(QPoint(0, 0)), top) << width;
        EXPECT_EQ(view.positionOf(top).y(), view.positionOf(view.offsetAt(QPoint(0, 0))).y());
    }
    ASSERT_FALSE(view.indexComplete()); // what follows runs while the rows above are counted

    // Selecting with the mouse among the rows shown takes the bytes under the pointer.
    const qsizetype from = top + 8, to = top + 200;
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, at(from) - QPoint(2, 0));
    QTest::mouseMove(view.viewport(), at(to) - QPoint(2, 0));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, at(to) - QPoint(2, 0));
    EXPECT_EQ(view.selectionStart(), from);
    EXPECT_EQ(view.selectionEnd(), to);
    EXPECT_EQ(view.selectedText(), QString::fromLatin1(line.mid(from, to - from)));
    EXPECT_EQ(view.offsetAt(QPoint(0, 0)), top); // nothing scrolled

    // A row down by the scroll bar moves the top by one row, and a row up brings that text back.
    view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    const qsizetype second = view.offsetAt(QPoint(0, 0));
    EXPECT_GT(second, top);
    EXPECT_LT(second, top + 360);
    view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_LE(view.offsetAt(QPoint(0, 0)), top);
    EXPECT_GT(view.offsetAt(QPoint(0, view.positionOf(top).y() + view.fontMetrics().height() + 2)), top);

    // Search finds the match below, then the one at the start, and shows each.
    for (const qsizetype found : {late, early}) {
        EXPECT_TRUE(view.find(QStringLiteral("needle")));
        EXPECT_EQ(view.selectionStart(), found);
        EXPECT_TRUE(rowVisible(found)) << found;
    }

    // Once every row is counted the top row is the one the index gives, and select-all takes all.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 10 * 9);
    const qsizetype again = view.offsetAt(QPoint(0, 0));
    view.resize(300, 300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.indexComplete(); }, 60000));
    const qsizetype settled = view.offsetAt(QPoint(0, 0));
    const qsizetype below =
        view.offsetAt(QPoint(0, view.positionOf(settled).y() + view.fontMetrics().height() + 2));
    EXPECT_LE(settled, again);
    EXPECT_GT(below, again);
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.selectionEnd() - view.selectionStart(), line.size());
}
