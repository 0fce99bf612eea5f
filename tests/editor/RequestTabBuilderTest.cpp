// Generation of the request tabs: control kinds and their order, initial content, names, captions,
// tooltips, and what a schema that cannot be loaded leaves on screen.
#include "EditorWindow.h"

#include "editor/ControlNames.h"
#include "platform/ui/DateField.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabBar>
#include <gtest/gtest.h>

namespace {

using namespace qev;
using test::EditorWindow;
using test::orderSchemaText;
using test::requestSchemaText;

// Writes schema texts to files, has the builder turn them into tabs and inspects the resulting
// widgets, which are found by tab name and object name. The tests go from single controls (kind,
// size, first content, tooltip, accessibility) to whole tabs (captions, layout, scroll bar) and
// then to what a second or failed generation leaves behind. Tests that generate build a window of
// their own, so state carries over only where one generates twice on purpose. The last two call
// createFieldControl and isXmlName directly, without the window.
const QString Order = QStringLiteral("tsOrder");

// Every rule of the kind table, in the table's order.
const QByteArray kindFields = R"(
  <xs:element name="DerivedRepeatingDate" type="DateCode" maxOccurs="unbounded"/>
  <xs:element name="RepeatingEnumeration" type="Colour" maxOccurs="unbounded"/>
  <xs:element name="DerivedDate" type="DateCode"/>
  <xs:element name="RepeatingDate" type="xs:date" maxOccurs="unbounded"/>
  <xs:element name="Day" type="xs:date"/>
  <xs:element name="date"><xs:complexType/></xs:element>
  <xs:element name="FiveNotes" type="xs:string" maxOccurs="5"/>
  <xs:element name="Text" type="xs:string"/>
  <xs:element name="Untyped"/>
  <xs:element name="Lines" maxOccurs="unbounded"><xs:complexType><xs:sequence>
    <xs:element name="Inner" type="xs:string"/></xs:sequence></xs:complexType></xs:element>
  <xs:element name="Block"><xs:complexType><xs:sequence>
    <xs:element name="Inner" type="xs:string"/></xs:sequence></xs:complexType></xs:element>
)";
// DateCode is derived from a date but lists no values, while Colour lists two. The pair separates
// "derived" from "has values to choose from" in the kind table.
const QByteArray kindTypes = R"(
  <xs:simpleType name="DateCode"><xs:restriction base="xs:date"/></xs:simpleType>
  <xs:simpleType name="Colour"><xs:restriction base="xs:string">
    <xs:enumeration value="red"/><xs:enumeration value="green"/></xs:restriction></xs:simpleType>
)";

// className is compared with the name in the widget's meta object, so classes of this program
// carry their namespaces and Qt's own do not.
struct KindCase {
    const char* field;
    const char* className;
    QSize size; // height 0: one text line of that kind
};

// Several fields satisfy more than one rule, such as a repeating enumeration, so the outcome
// depends on which rule is tried first. Changing that order changes the control a user gets.
TEST(RequestTabBuilder, ControlKindTableDecidesInItsOrder) {
    EditorWindow w;
    w.generate(orderSchemaText(kindFields, kindTypes));

    // The rows stand in the order of the fields in the schema, because the expected child order of
    // the tab is built from them.
    const KindCase cases[] = {
        {"DerivedRepeatingDate", "qev::ui::Memo", {185, 89}}, // no values to choose: unbounded wins
        {"RepeatingEnumeration", "QComboBox", {145, 0}},      // enumeration beats unbounded
        {"DerivedDate", "qev::ui::DateField", {186, 0}},      // no values: the date it comes from
        {"RepeatingDate", "qev::ui::Memo", {185, 89}},        // unbounded beats date
        {"Day", "qev::ui::DateField", {186, 0}},
        {"date", "qev::ui::DateField", {186, 0}}, // inline type named after its element
        {"FiveNotes", "QLineEdit", {121, 0}},     // a numeric maxOccurs is no memo
        {"Text", "QLineEdit", {121, 0}},
        {"Untyped", "QLineEdit", {121, 0}},
        {"Lines", "qev::ui::Memo", {185, 89}}, // complex, not derived, unbounded
        {"Block", "QLineEdit", {121, 0}},      // complex, not derived: its children get nothing
    };
    // Grows by a label and an input per row and is compared with the whole tab after the loop.
    QStringList expectedNames;
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.field);
        const QString field = QString::fromLatin1(c.field);
        expectedNames << QStringLiteral("lblOrder_") + field << QStringLiteral("edtOrder_") + field;
        QWidget* input = w.control("tsOrder", QStringLiteral("edtOrder_") + field);
        ASSERT_NE(input, nullptr);
        // Compares the exact class, so a subclass of the expected control would not pass.
        EXPECT_STREQ(input->metaObject()->className(), c.className);
        // A height of 0 stands for the control's own size hint, which depends on font and style
        // and so cannot be a fixed number; a memo has its 89 pixels in any font.
        int height = c.size.height();
        if (height == 0)
            height = input->sizeHint().height();
        EXPECT_EQ(input->size(), QSize(c.size.width(), height));
        auto* label = w.control<QLabel>("tsOrder", QStringLiteral("lblOrder_") + field);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), field);
        // The window's font is 5 points larger than the default, so a label measured before it
        // takes on that font would come out too small here.
        EXPECT_EQ(label->size(), label->sizeHint());
    }
    // Label, input, label, input ... in field order, and nothing else on the tab.
    EXPECT_EQ(w.controlNames(Order), expectedNames);

    auto* memo = w.control<ui::Memo>("tsOrder", QStringLiteral("edtOrder_Lines"));
    EXPECT_TRUE(memo->wordWrap());
    EXPECT_TRUE(memo->text().isEmpty());
    EXPECT_TRUE(w.control<QLineEdit>("tsOrder", QStringLiteral("edtOrder_Text"))->text().isEmpty());
}

// The schema is written out in full because it needs prefixes of its own: the schema namespace is
// the default one and is also bound to q. The type q:date must be recognised by its namespace, not
// by the usual xs prefix.
TEST(RequestTabBuilder, DateTypeIsFoundWhateverThePrefix) {
    EditorWindow w;
    w.generate(R"(<?xml version="1.0"?>
<schema xmlns="http://www.w3.org/2001/XMLSchema" xmlns:q="http://www.w3.org/2001/XMLSchema">
  <element name="Requests"><complexType><sequence>
    <element name="Order"><complexType><sequence>
      <element name="Day" type="q:date"/>
    </sequence></complexType></element>
  </sequence></complexType></element>
</schema>)");
    EXPECT_NE(w.control<ui::DateField>("tsOrder", QStringLiteral("edtOrder_Day")), nullptr);
}

// A required date has no tick box and still counts as checked, so isChecked() alone tells whether
// there is a date to write. An optional one starts unticked although it already shows today's
// date.
TEST(RequestTabBuilder, DateFieldsStartTodayWithTickBoxOnlyWhenOptional) {
    EditorWindow w;
    w.generate(orderSchemaText(R"(
      <xs:element name="Required" type="xs:date"/>
      <xs:element name="Optional" type="xs:date" minOccurs="0"/>)"));
    auto* required = w.control<ui::DateField>("tsOrder", QStringLiteral("edtOrder_Required"));
    auto* optional = w.control<ui::DateField>("tsOrder", QStringLiteral("edtOrder_Optional"));
    ASSERT_TRUE(required && optional);
    EXPECT_FALSE(required->hasCheckBox());
    EXPECT_TRUE(required->isChecked());
    EXPECT_TRUE(optional->hasCheckBox());
    EXPECT_FALSE(optional->isChecked());
    EXPECT_EQ(required->date(), QDate::currentDate());
    EXPECT_EQ(optional->date(), QDate::currentDate());

    // Restoring a stored date leaves the tick box as it is.
    optional->setDate(QDate(2023, 3, 15));
    EXPECT_FALSE(optional->isChecked());
}

// One declaration of a field F with the entries its list must show, in order, and the index
// selected at the start.
struct ComboCase {
    const char* name;
    const char* declaration;
    QStringList entries;
    int selected;
};

// The no-selection entry is added only for minOccurs="0"; leaving the attribute out or setting it
// to 1 both mean required, and then the first real value is selected.
TEST(RequestTabBuilder, ComboBoxEntriesFollowOptionalityAndEnumeration) {
    const ComboCase cases[] = {
        {"RequiredEnum", R"(<xs:element name="F" type="Colour"/>)", {"red", "green", "blue"}, 0},
        {"RequiredEnumMinOccurs1",
         R"(<xs:element name="F" type="Colour" minOccurs="1"/>)",
         {"red", "green", "blue"},
         0},
        {"OptionalEnum",
         R"(<xs:element name="F" type="Colour" minOccurs="0"/>)",
         {"( no selection )", "red", "green", "blue"},
         0},
        {"InlineEnum",
         R"(<xs:element name="F"><xs:simpleType><xs:restriction base="xs:token">
           <xs:enumeration value="x"/><xs:enumeration value="y"/></xs:restriction></xs:simpleType></xs:element>)",
         {"x", "y"},
         0},
    };
    const QByteArray types = R"(
      <xs:simpleType name="Colour"><xs:restriction base="xs:string"><xs:enumeration value="red"/>
        <xs:enumeration value="green"/><xs:enumeration value="blue"/></xs:restriction></xs:simpleType>)";
    for (const ComboCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window per case, as the cases reuse the field name F.
        EditorWindow w;
        w.generate(orderSchemaText(c.declaration, types));
        auto* combo = w.control<QComboBox>("tsOrder", QStringLiteral("edtOrder_F"));
        ASSERT_NE(combo, nullptr);
        EXPECT_FALSE(combo->isEditable()); // only listed entries can be chosen
        QStringList entries;
        for (int i = 0; i < combo->count(); ++i)
            entries << combo->itemText(i);
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(combo->currentIndex(), c.selected);
        // value(0) gives an empty string for an empty list, where a plain index would be out of
        // range.
        EXPECT_EQ(combo->currentText(), c.entries.value(0));
        EXPECT_EQ(combo->size(), QSize(145, combo->sizeHint().height()));
    }
}

// Order and Bare are declared globally and used by ref, Inline is declared on the spot.
// Documentation on the spot is present in the schema but must have no effect, on the request type
// as well as on its field.
TEST(RequestTabBuilder, DocumentationComesOnlyFromTheReferencedElement) {
    EditorWindow w;
    w.generate(requestSchemaText(R"(
      <xs:element ref="Order"/>
      <xs:element name="Inline">
        <xs:annotation><xs:documentation>Ignored request caption</xs:documentation></xs:annotation>
        <xs:complexType><xs:sequence>
          <xs:element name="Own" type="xs:string">
            <xs:annotation><xs:documentation>Ignored tooltip</xs:documentation></xs:annotation>
          </xs:element>
        </xs:sequence></xs:complexType>
      </xs:element>
      <xs:element ref="Bare"/>)",
                                 R"(
      <xs:element name="Order">
        <xs:annotation><xs:documentation>Naročilo</xs:documentation>
          <xs:documentation>Second entry</xs:documentation></xs:annotation>
        <xs:complexType><xs:sequence>
          <xs:element ref="Amount"/>
          <xs:element ref="Plain"/>
        </xs:sequence></xs:complexType>
      </xs:element>
      <xs:element name="Amount" type="xs:decimal">
        <xs:annotation><xs:documentation>Znesek v EUR</xs:documentation></xs:annotation>
      </xs:element>
      <xs:element name="Plain" type="xs:string"/>
      <xs:element name="Bare"><xs:complexType/></xs:element>)"));

    ASSERT_EQ(w.tabNames(), (QStringList{"tsCustom", "tsOrder", "tsInline", "tsBare"}));
    EXPECT_EQ(w.pcRequest->tabText(0), QStringLiteral("Poljubno"));
    // Order has two documentation entries and the first one is taken.
    EXPECT_EQ(w.pcRequest->tabText(1), QStringLiteral("Naročilo"));
    // Inline has documentation that does not count and Bare has none; both fall back to the
    // element name.
    EXPECT_EQ(w.pcRequest->tabText(2), QStringLiteral("Inline"));
    EXPECT_EQ(w.pcRequest->tabText(3), QStringLiteral("Bare"));

    // A field by ref takes the referenced element's name, documentation and type.
    auto* amount = w.control<QLineEdit>("tsOrder", QStringLiteral("edtOrder_Amount"));
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(amount->toolTip(), QStringLiteral("Znesek v EUR"));
    // The label carries the same tooltip as its input, so pointing at either one shows the help.
    EXPECT_EQ(w.control("tsOrder", QStringLiteral("lblOrder_Amount"))->toolTip(),
              QStringLiteral("Znesek v EUR"));
    // A reference to an element without documentation leaves the tooltip empty; the field name is
    // not put in its place.
    EXPECT_TRUE(w.control("tsOrder", QStringLiteral("edtOrder_Plain"))->toolTip().isEmpty());
    EXPECT_TRUE(w.control("tsInline", QStringLiteral("edtInline_Own"))->toolTip().isEmpty());
    EXPECT_TRUE(w.control("tsInline", QStringLiteral("lblInline_Own"))->toolTip().isEmpty());
    // A request type without fields gives an empty tab.
    EXPECT_TRUE(w.controlNames(QStringLiteral("tsBare")).isEmpty());
}

// Checks what assistive software is told about a field: the field name as its name, the
// documentation as its description and the label as a related object.
TEST(RequestTabBuilder, EveryFieldIsReadByItsLabelWithItsDocumentationAsDescription) {
    EditorWindow w;
    // A field's documentation comes from the element it refers to.
    w.generate(orderSchemaText(kindFields + R"(<xs:element ref="Amount"/>)", kindTypes + R"(
  <xs:element name="Amount" type="xs:decimal">
    <xs:annotation><xs:documentation>Znesek
      v EUR</xs:documentation></xs:annotation>
  </xs:element>)"));
    for (const char* name :
         {"DerivedRepeatingDate", "RepeatingEnumeration", "Day", "date", "Text", "Lines", "Amount"}) {
        SCOPED_TRACE(name);
        const QString field = QString::fromLatin1(name);
        QWidget* input = w.control("tsOrder", QStringLiteral("edtOrder_") + field);
        ASSERT_NE(input, nullptr);
        auto* label = w.control<QLabel>("tsOrder", QStringLiteral("lblOrder_") + field);
        // The buddy is the control as a whole, also for a date field, whose inner editor is what
        // takes the focus.
        EXPECT_EQ(label->buddy(), input);
        // A date field's editor takes the focus for it: that is what a screen reader reads.
        auto* date = qobject_cast<ui::DateField*>(input);
        // From here on the checks apply to the widget that really gets the focus, which for a date
        // field is the editor inside it.
        QWidget* focused = date ? date->dateEdit() : input;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(focused);
        ASSERT_NE(iface, nullptr);
        // Qt reads a list box's chosen entry as its name; its label comes through the relation below.
        EXPECT_EQ(focused->accessibleName(), field);
        if (!qobject_cast<QComboBox*>(input)) {
            EXPECT_EQ(iface->text(QAccessible::Name), field);
        }
        // Amount is the one field in the list with documentation. Its text is broken over two
        // lines in the schema and must arrive as one line with single spaces.
        EXPECT_EQ(iface->text(QAccessible::Description),
                  field == "Amount" ? QStringLiteral("Znesek v EUR") : QString());
        // Date fields are left out because their label points at the outer control, while the
        // interface examined here belongs to the editor inside.
        if (!date) {
            const auto labels = iface->relations(QAccessible::Label);
            // Exactly one label: a second relation would have the field announced twice, and with
            // none the next line would have nothing to read.
            ASSERT_EQ(labels.size(), 1);
            EXPECT_EQ(labels.first().first->object(), label);
        }
    }
}

// Pretty has line breaks, tabs and runs of spaces in its documentation, and Long has far more text
// than a tab can show.
TEST(RequestTabBuilder, CaptionsCollapseWhiteSpaceAndLongOnesAreCutWithTheWholeTextAsTooltip) {
    QString longText;
    for (int i = 0; i < 40; ++i)
        longText += QStringLiteral("beseda%1 ").arg(i);
    // Forty numbered words give 349 characters once the last space is gone. The trim matters, as
    // the tooltip is compared with this text exactly and captions lose white space at their ends.
    longText = longText.trimmed();
    EditorWindow w;
    w.generate(requestSchemaText(
        R"(<xs:element ref="Pretty"/><xs:element ref="Long"/>)",
        "<xs:element name=\"Pretty\"><xs:annotation><xs:documentation>\n"
        "        Iskanje   strank\n\t\tpo šifri\n      </xs:documentation></xs:annotation>"
        "<xs:complexType/></xs:element>"
        "<xs:element name=\"Long\"><xs:annotation><xs:documentation>" +
            longText.toUtf8() + "</xs:documentation></xs:annotation><xs:complexType/></xs:element>"));
    EXPECT_EQ(w.pcRequest->tabText(1), QStringLiteral("Iskanje strank po šifri"));
    // A caption that is shown whole needs no tooltip, so one appears only where text was cut off.
    EXPECT_TRUE(w.pcRequest->tabToolTip(1).isEmpty());

    const QString cut = w.pcRequest->tabText(2);
    // The ellipsis is a single character, so chopping one character leaves the part of the caption
    // that must be a plain beginning of the text.
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    EXPECT_TRUE(longText.startsWith(cut.chopped(1)));
    // The limit is 300 pixels in the tab bar's own font and includes the ellipsis; it is not a
    // number of characters.
    EXPECT_LE(w.pcRequest->tabBar()->fontMetrics().horizontalAdvance(cut), 300);
    EXPECT_EQ(w.pcRequest->tabToolTip(2), longText);
}

// The memo keeps its fixed size and scrolls; it does not grow with its text.
TEST(RequestTabBuilder, GeneratedMemoShowsAScrollBarOnceItsTextDoesNotFit) {
    EditorWindow w;
    w.generate(orderSchemaText(R"(<xs:element name="Lines" type="xs:string" maxOccurs="unbounded"/>)"));
    // The page has to be the active one: on a hidden page the scroll bar would never count as
    // visible and the second check could not pass.
    w.activate(Order);
    auto* memo = w.control<ui::Memo>(Order, QStringLiteral("edtOrder_Lines"));
    ASSERT_NE(memo, nullptr);
    // Lets pending show and layout events run, so that the scroll bar's state is settled before it
    // is read.
    QApplication::processEvents();
    EXPECT_FALSE(memo->verticalScrollBar()->isVisible());
    // Twelve lines cannot fit into a height of 89 pixels at this font size.
    memo->setText(QStringLiteral("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12"));
    QApplication::processEvents();
    EXPECT_TRUE(memo->verticalScrollBar()->isVisible());
    EXPECT_EQ(memo->size(), QSize(185, 89));
}

TEST(RequestTabBuilder, GenerationSetsCaptionEnablesSendAndLaysOutEveryTab) {
    EditorWindow w;
    // Disabled first, so that the later check shows generation itself enabling the button.
    w.btnRequest->setEnabled(false);
    w.generate(requestSchemaText(R"(
      <xs:element name="Order"><xs:complexType><xs:sequence>
        <xs:element name="A" type="xs:string"/><xs:element name="B" type="xs:string"/>
      </xs:sequence></xs:complexType></xs:element>
      <xs:element name="Cancel"><xs:complexType><xs:sequence>
        <xs:element name="Why" type="xs:string"/>
      </xs:sequence></xs:complexType></xs:element>)"),
               QStringLiteral("sub/QevRequest.xsd"));
    // The file was written into a folder sub, but the title shows only the file name.
    EXPECT_EQ(w.window.windowTitle(), QStringLiteral("QEV Dazive Tester --> QevRequest.xsd"));
    EXPECT_TRUE(w.btnRequest->isEnabled());
    EXPECT_TRUE(w.pcRequest->isVisible());
    EXPECT_EQ(w.pcRequest->currentIndex(), 0); // generation chooses no page
    ASSERT_EQ(w.tabNames(), (QStringList{"tsCustom", "tsOrder", "tsCancel"}));
    ASSERT_NE(w.requestSchema, nullptr);
    EXPECT_EQ(w.requestSchema->envelopeElement().name(), QStringLiteral("Requests"));

    // Laid out at the end of generation, not yet shown.
    auto* labelB = w.control("tsOrder", QStringLiteral("lblOrder_B"));
    auto* editA = w.control("tsOrder", QStringLiteral("edtOrder_A"));
    EXPECT_EQ(w.control("tsOrder", QStringLiteral("lblOrder_A"))->pos(), QPoint(10, 10));
    // The expected positions are worked out from the real heights, because these depend on the
    // font. With a label 14 high and an edit box 22 high, the input would be at 10 + 14 + 2 = 26
    // and the next label at 26 + 22 + 10 = 58.
    EXPECT_EQ(editA->pos().y(), 10 + w.control("tsOrder", QStringLiteral("lblOrder_A"))->height() + 2);
    EXPECT_EQ(labelB->pos().y(), editA->y() + editA->height() + 10);
    // Every tab starts its own layout at the top left corner, whatever the tab before it holds.
    EXPECT_EQ(w.control("tsCancel", QStringLiteral("lblCancel_Why"))->pos(), QPoint(10, 10));

    // A lower request area lays the shown tab out again.
    w.activate(QStringLiteral("tsOrder"));
    // The difference between the two heights is what the tab bar and frame take up, so adding 80
    // makes the page itself 80 high. Two fields do not fit into that: even with heights of 14 and
    // 22 they would need 106.
    w.pcRequest->resize(950, w.pcRequest->height() - w.tab(Order)->height() + 80);
    // Field B has moved to the top of a second column: same height as the first label, but further
    // right.
    EXPECT_EQ(labelB->pos().y(), 10);
    EXPECT_GT(labelB->pos().x(), 10);
}

// Generates twice in one window and watches the first set of widgets through guarded pointers.
TEST(RequestTabBuilder, RegenerationKeepsOnlyTheFreeTextTabAndReplacesTheRest) {
    EditorWindow w;
    w.generate(orderSchemaText(R"(<xs:element name="A" type="xs:string"/>)"));
    // A QPointer turns null when its widget is destroyed, so it can be tested after the second
    // generation where a plain pointer would dangle.
    QPointer<QWidget> oldTab = w.tab(Order);
    QPointer<QWidget> oldEdit = w.control("tsOrder", QStringLiteral("edtOrder_A"));
    QWidget* freeText = w.pcRequest->widget(0);
    w.generate(requestSchemaText(R"(<xs:element name="Other"><xs:complexType/></xs:element>)"),
               QStringLiteral("Other.xsd"));
    // The test runs no events in between, so the old tab must be gone by the time generation
    // returns, not merely taken out of the tab control.
    EXPECT_TRUE(oldTab.isNull());
    EXPECT_TRUE(oldEdit.isNull());
    // Compares the widget itself and not its name: the free-text page must survive, not be built
    // anew, or the text typed into it would be lost.
    EXPECT_EQ(w.pcRequest->widget(0), freeText);
    EXPECT_EQ(w.tabNames(), (QStringList{"tsCustom", "tsOther"}));
}

// An envelope without request types is a valid schema, not a failure: nothing is thrown and
// sending is enabled, as the free-text tab can still be used.
TEST(RequestTabBuilder, EnvelopeWithoutRequestTypesLeavesOnlyTheFreeTextTab) {
    EditorWindow w;
    w.generate(test::SchemaFiles::xsd(R"(<xs:element name="Requests"><xs:complexType/></xs:element>)"));
    EXPECT_EQ(w.tabNames(), QStringList{"tsCustom"});
    EXPECT_TRUE(w.btnRequest->isEnabled());
}

// One file that generation must reject, with the state of the window expected afterwards. The flag
// loads separates files that never become a schema from those that do but cannot give any tabs.
struct FailureCase {
    const char* name;
    QByteArray fileText; // empty: the file is not written at all
    bool loads;          // the file loads as a schema (and then replaces the previous one)
    QStringList tabs;
    QStringList lastTabControls;
    const char* messagePart;
};

// Makes GoogleTest report a failing case by its name.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

// Carries only the case; the window and its first, successful generation are set up in the test
// body.
class GenerationFailure : public ::testing::TestWithParam<FailureCase> {};

// A good generation comes first, so that there is a tab, a schema and an enabled button for the
// failing one to remove, keep or disable.
TEST_P(GenerationFailure, LeavesWhatWasBuiltBeforeIt) {
    const FailureCase& c = GetParam();
    EditorWindow w;
    w.generate(requestSchemaText(R"(<xs:element name="Prev"><xs:complexType/></xs:element>)"),
               QStringLiteral("PrevRequest.xsd"));
    // This copy shares ownership, so the old schema stays alive and a new one cannot turn up at
    // the same address, which keeps the later comparison meaningful.
    const auto previous = w.requestSchema;

    // With no text the path is only made up and nothing is written to it, which gives the
    // missing-file case.
    const QString path = c.fileText.isEmpty() ? w.files.path(QStringLiteral("Bad.xsd"))
                                              : w.files.write(QStringLiteral("Bad.xsd"), c.fileText);
    // Kept outside the try block so that it can be checked together with the state of the window
    // once the exception has been handled.
    QString message;
    try {
        w.generateFrom(path);
        ADD_FAILURE() << "generation did not fail";
    } catch (const Exception& e) {
        message = e.message();
    }
    EXPECT_TRUE(message.contains(QString::fromUtf8(c.messagePart))) << message.toStdString();
    // The title names the failed file, so it has to be set before loading is attempted.
    EXPECT_EQ(w.window.windowTitle(), QStringLiteral("QEV Dazive Tester --> Bad.xsd"));
    EXPECT_TRUE(w.pcRequest->isVisible());
    // The first generation enabled the button, so finding it disabled means the failed load did
    // that.
    EXPECT_EQ(w.btnRequest->isEnabled(), c.loads);
    // A file that does not load leaves the previous schema in place, while one that loads replaces
    // it even though generation fails afterwards.
    EXPECT_EQ(w.requestSchema != previous, c.loads);
    // The tab of the previous schema is gone in every case, even where that schema itself is kept.
    EXPECT_EQ(w.tabNames(), c.tabs);
    if (c.tabs.size() > 1) {
        EXPECT_EQ(w.controlNames(c.tabs.last()), c.lastTabControls);
    }
}

// The first three files fail to load: text that is no XML, XML that is no schema, and no file. The
// last is a proper schema with a type but no global element, so it loads, replaces the old schema
// and then fails for want of an envelope. The message must name the file each time.
INSTANTIATE_TEST_SUITE_P(
    Cases, GenerationFailure,
    ::testing::Values(
        FailureCase{"NotXml", "this is not XML", false, {"tsCustom"}, {}, "Bad.xsd"},
        FailureCase{
            "NotASchema", "<root><element name=\"Requests\"/></root>", false, {"tsCustom"}, {}, "Bad.xsd"},
        FailureCase{"MissingFile", {}, false, {"tsCustom"}, {}, "Bad.xsd"},
        FailureCase{"NoGlobalElement",
                    test::SchemaFiles::xsd(R"(<xs:simpleType name="T"><xs:restriction base="xs:string"/>
                    </xs:simpleType>)"),
                    true,
                    {"tsCustom"},
                    {},
                    "Bad.xsd"}),
    [](const auto& info) { return std::string(info.param.name); });

// Calls the factory directly with a parent, a request type and a field, which shows that it needs
// neither a window nor a tab control.
TEST(RequestTabBuilder, CreateFieldControlNamesAndDocumentsOneControl) {
    test::SchemaFiles files;
    // The schema loads although one field is called "two words"; the name is refused only when a
    // control is to be made from it.
    const auto schema = schema::Schema::load(
        files.write(QStringLiteral("r.xsd"),
                    orderSchemaText(R"(<xs:element ref="Amount"/><xs:element name="two words"/>)",
                                    R"(<xs:element name="Amount" type="xs:int">
              <xs:annotation><xs:documentation>Koliko</xs:documentation></xs:annotation></xs:element>)")));
    const schema::Element order = schema->envelopeElement().childElements().at(0);
    const auto fields = order.childElements();
    // As the parent of the controls it deletes them when it goes out of scope, so the test does
    // not free them.
    QWidget tab;
    QWidget* label = editor::RequestTabBuilder::createFieldControl(editor::ControlKind::Label, "lbl", &tab,
                                                                   order, fields.at(0));
    QWidget* edit = editor::RequestTabBuilder::createFieldControl(editor::ControlKind::EditBox, "edt", &tab,
                                                                  order, fields.at(0));
    EXPECT_EQ(label->objectName(), QStringLiteral("lblOrder_Amount"));
    EXPECT_EQ(qobject_cast<QLabel*>(label)->text(), QStringLiteral("Amount"));
    EXPECT_EQ(edit->objectName(), QStringLiteral("edtOrder_Amount"));
    EXPECT_EQ(edit->toolTip(), QStringLiteral("Koliko"));
    EXPECT_EQ(edit->parent(), &tab);
    // A field name with a space in it is no XML name and is refused with an exception, whatever
    // the kind of control.
    EXPECT_THROW(editor::RequestTabBuilder::createFieldControl(editor::ControlKind::Memo, "edt", &tab, order,
                                                               fields.at(1)),
                 Exception);
    // Just the label and the edit box: the refused call must not leave a half-made memo on the
    // tab.
    EXPECT_EQ(tab.children().size(), 2);
}

// The names are decoded from UTF-8, so letters such as Š and ž are tested as single characters.
// Digits, dots and hyphens are fine inside a name, while an underscore may also begin one, and a
// colon is accepted.
TEST(ControlNames, EveryXmlNameIsAcceptedAsItStands) {
    for (const char* good : {"Date_2", "Bad-Name", "Se.cond", "Šifra", "žreb.č-1", "_x", "a:b"})
        EXPECT_TRUE(editor::isXmlName(QString::fromUtf8(good))) << good;
    // Refused are the empty name, a digit or hyphen at the start, and white space, brackets,
    // equals signs or semicolons anywhere.
    for (const char* bad : {"", "two words", "1st", "-x", "x[1]", "x=y", "a;b", "tab\tname"})
        EXPECT_FALSE(editor::isXmlName(QString::fromUtf8(bad))) << bad;
}

} // namespace
