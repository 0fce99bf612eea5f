// The large-text view read as assistive technology reads it: through Qt's accessible text interface.
#include "platform/ui/LargeTextAccessible.h"
#include "platform/ui/LargeTextView.h"
#include "platform/ui/TextCharacterIndex.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace qev::ui;

namespace {

// A text with a character of each width: ASCII, two and three bytes, one beyond the basic plane (two
// code units), a CR LF line break and a tab.
const QString kMixed = QStringLiteral("<a>č€\U0001F600x</a>\r\n\tend");

class LargeTextAccessibleTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.resize(400, 300);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        iface = QAccessible::queryAccessibleInterface(&view);
        ASSERT_NE(iface, nullptr);
        text = iface->textInterface();
        ASSERT_NE(text, nullptr);
    }

    // Every line from the top by "after", and from the end by "before".
    QStringList linesFromTop() const {
        QStringList lines;
        int start = 0, end = 0;
        lines << text->textAtOffset(0, QAccessible::LineBoundary, &start, &end);
        while (end < text->characterCount()) {
            lines << text->textAfterOffset(start, QAccessible::LineBoundary, &start, &end);
            if (end <= start)
                break;
        }
        return lines;
    }
    QStringList linesFromEnd() const {
        QStringList lines;
        int start = 0, end = 0;
        lines.prepend(text->textAtOffset(text->characterCount(), QAccessible::LineBoundary, &start, &end));
        while (start > 0)
            lines.prepend(text->textBeforeOffset(start, QAccessible::LineBoundary, &start, &end));
        return lines;
    }

    LargeTextView view;
    QAccessibleInterface* iface = nullptr;
    QAccessibleTextInterface* text = nullptr;
};

} // namespace

TEST(TextCharacterIndex, CountsCodeUnitsAndMapsBytesBothWays) {
    // Invalid bytes count one character each, as the view shows them.
    const QByteArray bytes = kMixed.toUtf8() + "\xff\xfe!";
    TextCharacterIndex index;
    index.reset(bytes);
    ASSERT_EQ(index.characterCount(), kMixed.size() + 3);
    const QString shown = index.textBetween(0, bytes.size());
    EXPECT_EQ(shown, kMixed + QStringLiteral("\ufffd\ufffd!"));
    // Each character's byte offset maps back to it; the second unit of a pair maps to the pair.
    for (int c = 0; c <= shown.size(); ++c) {
        const qsizetype byte = index.byteAt(c);
        const int expected = c < shown.size() && shown[c].isLowSurrogate() ? c - 1 : c;
        EXPECT_EQ(index.characterAt(byte), expected) << c;
        EXPECT_EQ(index.textBetween(0, byte), shown.left(expected)) << c;
    }
    // A byte inside a sequence belongs to the character it is part of.
    const qsizetype euro = kMixed.toUtf8().indexOf("\xe2\x82\xac");
    EXPECT_EQ(index.characterAt(euro + 2), kMixed.indexOf(QChar(0x20AC)));
}

TEST(TextCharacterIndex, AgreesWithQtAcrossManyCheckpoints) {
    // Long enough for many strides, with multi-byte characters astride their edges.
    QString text;
    for (int i = 0; text.size() < 5 * TextCharacterIndex::kStride; ++i)
        text += i % 3 == 0 ? QStringLiteral("žabe ") : i % 7 == 0 ? QStringLiteral("\U0001F600 ") : "xyz ";
    const QByteArray bytes = text.toUtf8();
    TextCharacterIndex index;
    index.reset(bytes);
    ASSERT_EQ(index.characterCount(), text.size());
    for (int c = 0; c < text.size(); c += 97) {
        const int start = text[c].isLowSurrogate() ? c - 1 : c;
        EXPECT_EQ(index.byteAt(c), text.left(start).toUtf8().size()) << c;
        EXPECT_EQ(index.characterAt(text.left(start).toUtf8().size()), start) << c;
    }
}

TEST_F(LargeTextAccessibleTest, TextCountAndPiecesInCharacters) {
    view.setText(kMixed);
    EXPECT_EQ(iface->role(), QAccessible::EditableText);
    EXPECT_TRUE(iface->state().readOnly);
    EXPECT_TRUE(iface->state().multiLine);
    ASSERT_EQ(text->characterCount(), kMixed.size());
    const std::pair<int, int> ranges[] = {{0, 3}, {3, 7}, {5, 7}, {7, 14}, {0, -1}, {10, 99}, {99, 100}};
    for (const auto& [from, to] : ranges) {
        const int end = to < 0 ? int(kMixed.size()) : std::min<int>(to, int(kMixed.size()));
        EXPECT_EQ(text->text(from, to), kMixed.mid(from, std::max(0, end - from))) << from << "-" << to;
    }
    EXPECT_TRUE(iface->text(QAccessible::Value).isEmpty()); // never the whole text at once

    const struct {
        QAccessible::TextBoundaryType type;
        int offset;
        QString before, at, after;
    } cases[] = {
        {QAccessible::CharBoundary, 3, ">", "č", "€"},
        {QAccessible::CharBoundary, 5, "€", "\U0001F600", "x"},
        {QAccessible::CharBoundary, 0, "", "<", "a"},
        {QAccessible::WordBoundary, 1, "<", "a", ">"},
        {QAccessible::WordBoundary, 4, ">", "č€\U0001F600x", "</"},
        {QAccessible::WordBoundary, 15, ">\r\n\t", "end", ""},
        {QAccessible::WordBoundary, 13, "a", ">\r\n\t", "end"},
    };
    for (const auto& c : cases) {
        int start = -1, end = -1;
        EXPECT_EQ(text->textBeforeOffset(c.offset, c.type, &start, &end), c.before) << c.offset;
        EXPECT_EQ(text->text(start, end), c.before);
        EXPECT_EQ(text->textAtOffset(c.offset, c.type, &start, &end), c.at) << c.offset;
        EXPECT_EQ(text->text(start, end), c.at);
        EXPECT_EQ(text->textAfterOffset(c.offset, c.type, &start, &end), c.after) << c.offset;
        EXPECT_EQ(text->text(start, end), c.after);
    }
}

TEST_F(LargeTextAccessibleTest, LinesAreTheRowsShownReadFromEitherEnd) {
    // Short lines, lines that wrap, an empty line and line breaks of each kind.
    QString source;
    for (int i = 0; i < 40; ++i)
        source += QString(i % 9 == 0 ? "" : "word ").repeated(i * 3) + QString(i % 2 ? "\n" : "\r\n");
    source += QStringLiteral("last line without a break");
    view.setText(source);
    const QStringList top = linesFromTop();
    EXPECT_EQ(top.join(QString()), source);
    EXPECT_EQ(linesFromEnd(), top);
    // Each line is one row of the view: as wide as the view wraps, and ending at its line break.
    const int shown = view.viewport()->width() / view.fontMetrics().horizontalAdvance(QLatin1Char('x'));
    qsizetype rows = 0;
    for (const QString& line : top) {
        EXPECT_LE(QString(line).remove('\r').remove('\n').size(), shown) << line.toStdString();
        EXPECT_FALSE(line.left(line.size() - 1).contains('\n')) << line.toStdString();
        ++rows;
    }
    EXPECT_EQ(rows, view.rowCount());
    // Sentences and paragraphs read as lines; a line asked for in its middle is the whole line.
    int start = 0, end = 0;
    const QString middle = text->textAtOffset(int(top[0].size() + top[1].size() + 2),
                                              QAccessible::ParagraphBoundary, &start, &end);
    EXPECT_EQ(middle, top[2]);
    EXPECT_EQ(start, top[0].size() + top[1].size());
}

TEST_F(LargeTextAccessibleTest, CaretAndSelectionInCharactersBothWays) {
    view.setText(kMixed);
    const QByteArray bytes = kMixed.toUtf8();
    const qsizetype x = bytes.indexOf('x');
    view.setSelection(1, x);
    EXPECT_EQ(text->selectionCount(), 1);
    int start = -1, end = -1;
    text->selection(0, &start, &end);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, kMixed.indexOf('x'));
    EXPECT_EQ(text->cursorPosition(), kMixed.indexOf('x'));

    text->setCursorPosition(int(kMixed.indexOf(QChar(0x20AC))));
    EXPECT_FALSE(view.hasSelection());
    EXPECT_EQ(view.cursorPosition(), bytes.indexOf("\xe2\x82\xac"));
    EXPECT_EQ(text->selectionCount(), 0);

    text->setSelection(0, 3, int(kMixed.size()));
    EXPECT_EQ(view.selectedText(), kMixed.mid(3).replace("\r\n", "\n"));
    text->removeSelection(0);
    EXPECT_FALSE(view.hasSelection());
}

TEST_F(LargeTextAccessibleTest, AOneLineTextOfManyMegabytesIsReadInPieces) {
    // 8 MB on one line: the last line is reached without reading the text as one string.
    QByteArray big;
    big.reserve(8 << 20);
    while (big.size() < (8 << 20))
        big += "<Row><Name>čebula</Name><Value>12345</Value></Row>";
    big += "<End/>";
    view.setBytes(big);
    const int count = text->characterCount();
    EXPECT_EQ(count, QString::fromUtf8(big).size());
    EXPECT_EQ(text->text(0, count).size(), LargeTextAccessible::kPieceLimit);
    int start = 0, end = 0;
    const QString last = text->textAtOffset(count, QAccessible::LineBoundary, &start, &end);
    EXPECT_TRUE(last.endsWith(QStringLiteral("<End/>"))) << last.toStdString();
    EXPECT_EQ(end, count);
    EXPECT_EQ(text->text(start, end), last);
    const QString before = text->textBeforeOffset(start, QAccessible::LineBoundary, &start, &end);
    EXPECT_FALSE(before.isEmpty());
    EXPECT_EQ(QString::fromUtf8(big).mid(start, end - start), before);
    // The caret and a character rectangle on the screen.
    text->setCursorPosition(count);
    const QRect rect = text->characterRect(count - 1);
    EXPECT_FALSE(rect.isEmpty());
    EXPECT_EQ(text->offsetAtPoint(rect.center()), count - 1);
}

TEST_F(LargeTextAccessibleTest, FindBarIsNamedAndSaysWhenNothingIsFound) {
    view.setText(kMixed);
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_F, Qt::ControlModifier);
    QWidget* field = QApplication::focusWidget();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->objectName(), QStringLiteral("findText"));
    QAccessibleInterface* find = QAccessible::queryAccessibleInterface(field);
    EXPECT_EQ(find->text(QAccessible::Name), QStringLiteral("Find"));
    const QString help = find->text(QAccessible::Description);
    EXPECT_TRUE(help.contains(QStringLiteral("Enter"))) << help.toStdString();
    for (QAbstractButton* button : view.findBar()->findChildren<QAbstractButton*>())
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name).isEmpty())
            << button->objectName().toStdString();

    QTest::keyClicks(field, "missing");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(find->text(QAccessible::Description), QStringLiteral("Not found"));
    QTest::keyClick(field, Qt::Key_Backspace); // a new search: the help again
    EXPECT_EQ(find->text(QAccessible::Description), help);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, "end");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(text->selectionCount(), 1);
    int start = 0, end = 0;
    text->selection(0, &start, &end);
    EXPECT_EQ(text->text(start, end), QStringLiteral("end"));
}
