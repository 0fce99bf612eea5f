// Small schemas of the kinds testers bring, one row each: what the tester sees (the tabs, the field's
// control and its choices, the error message) and the request document a filled-in field gives.
#include "EditorWindow.h"

#include "platform/ui/DateField.h"
#include "platform/xml/XmlNode.h"
#include "support/RecordingPrompter.h"

#include <QComboBox>
#include <QLineEdit>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace qev;
using test::EditorWindow;

// The request type First always comes before the one under test and must always be built.
const QByteArray firstType = R"(<xs:element name="First"><xs:complexType><xs:sequence>
  <xs:element name="X" type="xs:string"/></xs:sequence></xs:complexType></xs:element>)";

// Every table row gets these types ahead of its own globals, so a row can use Colour, Size, Code
// or Day without declaring them, and its own globals need other names. The order of the
// enumeration values matters: the rows expect the drop-down entries in that order, red before
// green and S before M.
const QByteArray sharedTypes = R"(
  <xs:simpleType name="Colour"><xs:restriction base="xs:string">
    <xs:enumeration value="red"/><xs:enumeration value="green"/></xs:restriction></xs:simpleType>
  <xs:simpleType name="Size"><xs:restriction base="xs:token">
    <xs:enumeration value="S"/><xs:enumeration value="M"/></xs:restriction></xs:simpleType>
  <xs:simpleType name="Code"><xs:restriction base="xs:string"><xs:pattern value="[A-Z]{2}[0-9]"/>
    </xs:restriction></xs:simpleType>
  <xs:simpleType name="Day"><xs:restriction base="xs:date"><xs:minInclusive value="2000-01-01"/>
    </xs:restriction></xs:simpleType>)";

// How a row fills in its field: a text typed, an entry chosen, or a date ticked.
using Fill = std::function<void(QWidget*)>;

// The returned function keeps only the pointer, so the text must outlive it; the string literals
// in the table do. One filler serves both single and repeating fields by trying the line edit
// first and the memo second. Any other control is left as it was. The text is decoded as UTF-8,
// which the row with Slovenian letters relies on.
const Fill typeText(const char* text) {
    return [text](QWidget* control) {
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            edit->setText(QString::fromUtf8(text));
        else if (auto* memo = qobject_cast<ui::Memo*>(control))
            memo->setText(QString::fromUtf8(text));
    };
}
// The index counts from zero over the entries as shown, including the "( no selection )" entry
// that heads the list of an optional field. With Colour, green is therefore entry 1 in a required
// field and entry 2 in an optional one. Only rows whose field is a drop-down list may use this.
const Fill chooseEntry(int index) {
    return [index](QWidget* control) {
        qobject_cast<QComboBox*>(control)->setCurrentIndex(index);
    };
}
// Fills in 5 March 2024, which the rows expect as 2024-03-05, so month and day must be padded to
// two digits. The date is later than the 2000-01-01 minimum of Day, so it is also a valid value
// for the types derived from it.
const Fill tickDate = [](QWidget* control) {
    auto* date = qobject_cast<ui::DateField*>(control);
    date->setDate(QDate(2024, 3, 5));
    date->setChecked(true);
};
// Used by rows that return before any filling because their tab is left out, and by
// OwnValuesWinOverTheBase. In that row it is part of the check: a required list with the single
// entry red must send red without the tester choosing anything.
const Fill noFill = [](QWidget*) {
};

// One row of the table. Rows are initialised by position, so a new member belongs at the end or
// every row has to be changed. A row for a type that is built gives the tab, field, class and
// document and leaves the message empty; a row for one that is left out has null pointers in those
// four places and fills the message instead.
struct SchemaCase {
    const char* name;
    // Usually made with order(), but it can be any top-level element declaration, even a reference
    // to an element declared in the globals, as in MarkupInTheRequestTypesDocumentation.
    QByteArray requestType; // the declaration of the request type under test
    // These are appended to the shared types and may build on them: LaterDay restricts Day, which
    // in turn restricts xs:date.
    QByteArray globals;     // further global declarations
    const char* tab;        // its tab: "ts" + name; nullptr when it must be left out
    const char* field;      // the field's input control
    // Compared with the name in the control's Qt meta-object, so it carries the namespace, as in
    // "qev::ui::Memo", and a base class name does not match.
    const char* className;  // the input control's class
    // Listed in display order, with "( no selection )" included where it is expected. It must stay
    // empty for a control that is not a combo box.
    QStringList entries;    // the entries of a drop-down list
    Fill fill;
    // Compared as exact text, so it has no whitespace between elements and covers the whole
    // element, not just the field.
    const char* document; // the request type element the filled-in tab gives
    // Each part is looked for separately, so their order here does not matter. Names are written
    // with their quotation marks, so that "Order" matches only as a quoted name and not as part of
    // another word.
    QStringList message;  // parts of the one error message; empty: no message
};

// GoogleTest finds this function through the namespace of its argument, so it has to stay in the
// same namespace as SchemaCase. Without it a failing row would be printed as raw bytes instead of
// by its name.
void PrintTo(const SchemaCase& c, std::ostream* os) {
    *os << c.name;
}

// An Order request type holding the given fields.
QByteArray order(const QByteArray& fields) {
    // With a single field F, this leads to the tab tsOrder and the control edtOrder_F, the names
    // most rows expect.
    return "<xs:element name=\"Order\"><xs:complexType><xs:sequence>" + fields +
           "</xs:sequence></xs:complexType></xs:element>";
}

// The fixture holds no state; each row makes its own prompter and window.
class SchemaCases : public ::testing::TestWithParam<SchemaCase> {};

TEST_P(SchemaCases, ShowTheFieldAndSendWhatIsFilledIn) {
    const SchemaCase& c = GetParam();
    // Declared before the window so that it is in place when the schema is read, and destroyed
    // after it, as locals go in reverse order.
    test::RecordingPrompter prompter;
    EditorWindow w;
    // The request type under test follows First, which is why its tab is expected after tsFirst
    // below.
    w.generate(test::requestSchemaText(firstType + c.requestType, sharedTypes + c.globals));

    // One message for every request type left out, none when all were built.
    if (c.message.isEmpty()) {
        EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join(u'\n').toStdString();
    } else {
        // The check has to stop the test here, because first() below needs a list that is not
        // empty.
        ASSERT_EQ(prompter.errors.size(), 1);
        for (const QString& part : c.message)
            EXPECT_TRUE(prompter.errors.first().contains(part))
                << part.toStdString() << " not in " << prompter.errors.first().toStdString();
    }
    // One request type left out must not block the others: First is still there to be sent, so the
    // button stays enabled even in the rows that expect a message.
    EXPECT_TRUE(w.btnRequest->isEnabled());
    // Qt reports a widget as visible only when its parents are shown too, so this covers the
    // window around the pages as well.
    EXPECT_TRUE(w.pcRequest->isVisible());
    // The request type before the one under test is built whatever happens to it.
    ASSERT_NE(w.control<QLineEdit>(QStringLiteral("tsFirst"), QStringLiteral("edtFirst_X")), nullptr);

    // The whole list of tabs is compared, so a tab left behind half built would fail the row.
    // Returning here also keeps the null field, class and document of such a row from being used.
    if (!c.tab) {
        EXPECT_EQ(w.tabNames(), (QStringList{"tsCustom", "tsFirst"}));
        return;
    }
    const QString tab = QString::fromUtf8(c.tab);
    // The order counts: the free text tab first, then the request types as they stand in the
    // schema.
    ASSERT_EQ(w.tabNames(), (QStringList{"tsCustom", "tsFirst", tab}));
    QWidget* control = w.control(tab, QString::fromUtf8(c.field));
    ASSERT_NE(control, nullptr) << c.field;
    // Both sides are C strings, so their characters have to be compared and not their addresses.
    EXPECT_STREQ(control->metaObject()->className(), c.className);
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
        QStringList entries;
        for (int i = 0; i < combo->count(); ++i)
            entries << combo->itemText(i);
        // In UnionOfEnumeratedTypesOffersAllValues, Colour gives red and green, Size gives S and
        // M, and the inline member adds XL; its second red is not repeated. That makes five
        // entries, with XL at index 4, the one the row chooses.
        EXPECT_EQ(entries, c.entries);
    } else {
        // Catches a row that lists entries although its field has no drop-down list. A union of
        // Colour with xs:int is such a field: it accepts values outside the enumeration, so the
        // row expects none to be offered.
        EXPECT_TRUE(c.entries.isEmpty());
    }

    c.fill(control);
    // The tab is made the active one before assembling, since the document is expected to hold
    // this request type and not First.
    w.activate(tab);
    w.assemble();
    // The request type is the first element below the document's root, so the rows leave the
    // surrounding root out of their expected text.
    const xmlNodePtr requestType = xml::firstElementChild(w.xdRequest.root());
    ASSERT_NE(requestType, nullptr);
    // Exact comparison also shows what must be absent: the Amount row expects no currency
    // attribute, and the memo row expects two F elements from "AB1", a blank line and " CD2 ",
    // with the blank line dropped and the spaces trimmed.
    EXPECT_EQ(xml::nodeXml(requestType), QString::fromUtf8(c.document));
}

// The function at the end turns each row's name into the last part of its test name, so the names
// must be unique and made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Cases, SchemaCases,
    ::testing::Values(
        // A drop-down list is for enumerations only.
        SchemaCase{"PatternRestrictionGetsAnEditBox",
                   order(R"(<xs:element name="F" type="Code"/>)"),
                   {},
                   "tsOrder",
                   "edtOrder_F",
                   "QLineEdit",
                   {},
                   typeText("AB1"),
                   "<Order><F>AB1</F></Order>",
                   {}},
        SchemaCase{"OptionalLengthRestrictionGetsAnEditBox",
                   order(R"(<xs:element name="F" minOccurs="0"><xs:simpleType>
                     <xs:restriction base="xs:string"><xs:maxLength value="3"/></xs:restriction>
                     </xs:simpleType></xs:element>)"),
                   {},
                   "tsOrder",
                   "edtOrder_F",
                   "QLineEdit",
                   {},
                   typeText("abc"),
                   "<Order><F>abc</F></Order>",
                   {}},
        SchemaCase{"RestrictedDateGetsADatePicker",
                   order(R"(<xs:element name="F" type="Day" minOccurs="0"/>)"),
                   {},
                   "tsOrder",
                   "edtOrder_F",
                   "qev::ui::DateField",
                   {},
                   tickDate,
                   "<Order><F>2024-03-05</F></Order>",
                   {}},
        SchemaCase{"ChainOfRestrictionsToDateGetsADatePicker",
                   order(R"(<xs:element name="F" type="LaterDay"/>)"),
                   R"(<xs:simpleType name="LaterDay"><xs:restriction base="Day"><xs:pattern value=".*"/>
                     </xs:restriction></xs:simpleType>)",
                   "tsOrder",
                   "edtOrder_F",
                   "qev::ui::DateField",
                   {},
                   tickDate,
                   "<Order><F>2024-03-05</F></Order>",
                   {}},
        SchemaCase{"ExtensionOfAStringGetsAnEditBox",
                   order(R"(<xs:element name="F" type="Amount"/>)"),
                   R"(<xs:complexType name="Amount"><xs:simpleContent><xs:extension base="xs:decimal">
                     <xs:attribute name="currency" type="xs:string"/></xs:extension></xs:simpleContent>
                     </xs:complexType>)",
                   "tsOrder",
                   "edtOrder_F",
                   "QLineEdit",
                   {},
                   typeText("12.50"),
                   "<Order><F>12.50</F></Order>",
                   {}},
        SchemaCase{"RepeatingRestrictionGetsAMemo",
                   order(R"(<xs:element name="F" type="Code" maxOccurs="unbounded"/>)"),
                   {},
                   "tsOrder",
                   "edtOrder_F",
                   "qev::ui::Memo",
                   {},
                   typeText("AB1\r\n\r\n CD2 "),
                   "<Order><F>AB1</F><F>CD2</F></Order>",
                   {}},
        // Enumeration values in effect: the type's own, else the nearest base's; a union's members'.
        SchemaCase{"PatternOnAnEnumeratedTypeKeepsItsValues",
                   order(R"(<xs:element name="F"><xs:simpleType><xs:restriction base="Colour">
                     <xs:pattern value="[a-z]+"/></xs:restriction></xs:simpleType></xs:element>)"),
                   {},
                   "tsOrder",
                   "edtOrder_F",
                   "QComboBox",
                   {"red", "green"},
                   chooseEntry(1),
                   "<Order><F>green</F></Order>",
                   {}},
        SchemaCase{"ChainOfRestrictionsKeepsTheValues",
                   order(R"(<xs:element name="F" type="Shade" minOccurs="0"/>)"),
                   R"(<xs:simpleType name="Tint"><xs:restriction base="Colour"/></xs:simpleType>
                     <xs:simpleType name="Shade"><xs:restriction base="Tint"><xs:minLength value="1"/>
                     </xs:restriction></xs:simpleType>)",
                   "tsOrder",
                   "edtOrder_F",
                   "QComboBox",
                   {"( no selection )", "red", "green"},
                   chooseEntry(2),
                   "<Order><F>green</F></Order>",
                   {}},
        SchemaCase{"OwnValuesWinOverTheBase",
                   order(R"(<xs:element name="F"><xs:simpleType><xs:restriction base="Colour">
                     <xs:enumeration value="red"/></xs:restriction></xs:simpleType></xs:element>)"),
                   {},
                   "tsOrder",
                   "edtOrder_F",
                   "QComboBox",
                   {"red"},
                   noFill,
                   "<Order><F>red</F></Order>",
                   {}},
        SchemaCase{"UnionOfEnumeratedTypesOffersAllValues",
                   order(R"(<xs:element name="F"><xs:simpleType><xs:union memberTypes="Colour Size">
                     <xs:simpleType><xs:restriction base="xs:string"><xs:enumeration value="XL"/>
                     <xs:enumeration value="red"/></xs:restriction></xs:simpleType>
                     </xs:union></xs:simpleType></xs:element>)"),
                   {},
                   "tsOrder",
                   "edtOrder_F",
                   "QComboBox",
                   {"red", "green", "S", "M", "XL"},
                   chooseEntry(4),
                   "<Order><F>XL</F></Order>",
                   {}},
        SchemaCase{"UnionWithAFreeMemberGetsAnEditBox",
                   order(R"(<xs:element name="F"><xs:simpleType><xs:union memberTypes="Colour xs:int"/>
                     </xs:simpleType></xs:element>)"),
                   {},
                   "tsOrder",
                   "edtOrder_F",
                   "QLineEdit",
                   {},
                   typeText("42"),
                   "<Order><F>42</F></Order>",
                   {}},
        // A base that does not resolve makes no derived type: an edit box.
        SchemaCase{"BaseFromAnImportThatWasNotRead",
                   order(R"(<xs:element name="F" type="ArrayOfString"/>)"),
                   R"(<xs:import namespace="http://schemas.xmlsoap.org/soap/encoding/"/>
                     <xs:complexType name="ArrayOfString" xmlns:soapenc="http://schemas.xmlsoap.org/soap/encoding/">
                     <xs:complexContent><xs:restriction base="soapenc:Array"/></xs:complexContent>
                     </xs:complexType>)",
                   "tsOrder",
                   "edtOrder_F",
                   "QLineEdit",
                   {},
                   typeText("a b"),
                   "<Order><F>a b</F></Order>",
                   {}},
        SchemaCase{"NewerBuiltInAsBase",
                   order(R"(<xs:element name="F" minOccurs="0"><xs:simpleType>
                     <xs:restriction base="xs:dateTimeStamp"/></xs:simpleType></xs:element>)"),
                   {},
                   "tsOrder",
                   "edtOrder_F",
                   "QLineEdit",
                   {},
                   typeText("2024-03-05T10:00:00Z"),
                   "<Order><F>2024-03-05T10:00:00Z</F></Order>",
                   {}},
        SchemaCase{"RequestTypeExtendingABaseThatDoesNotResolve",
                   R"(<xs:element name="Order"><xs:complexType><xs:complexContent>
                     <xs:extension base="Missing"><xs:sequence><xs:element name="F"/></xs:sequence>
                     </xs:extension></xs:complexContent></xs:complexType></xs:element>)",
                   {},
                   "tsOrder",
                   "edtOrder_F",
                   "QLineEdit",
                   {},
                   typeText("v"),
                   "<Order><F>v</F></Order>",
                   {}},
        // Every XML name works as it stands.
        SchemaCase{"NamesWithDashDotAndSlovenianLetters",
                   R"(<xs:element name="Naročilo-2.0"><xs:complexType><xs:sequence>
                     <xs:element name="Šifra.žrebanja-č" type="xs:string"/></xs:sequence></xs:complexType>
                     </xs:element>)",
                   {},
                   "tsNaročilo-2.0",
                   "edtNaročilo-2.0_Šifra.žrebanja-č",
                   "QLineEdit",
                   {},
                   typeText("ščž"),
                   "<Naročilo-2.0><Šifra.žrebanja-č>ščž</Šifra.žrebanja-č></Naročilo-2.0>",
                   {}},
        // A request type that cannot be shown is left out and named in the one message.
        SchemaCase{"UndefinedFieldType",
                   order(R"(<xs:element name="A" type="xs:string"/><xs:element name="U" type="Nowhere"/>)"),
                   {},
                   nullptr,
                   nullptr,
                   nullptr,
                   {},
                   noFill,
                   nullptr,
                   {"\"Order\"", "Nowhere", "left out"}},
        SchemaCase{"MarkupInAReferencedDocumentation",
                   order(R"(<xs:element ref="Odd"/>)"),
                   R"(<xs:element name="Odd" type="xs:string"><xs:annotation><xs:documentation>one
                     <b xmlns="http://www.w3.org/1999/xhtml">bold</b> word</xs:documentation></xs:annotation>
                     </xs:element>)",
                   nullptr,
                   nullptr,
                   nullptr,
                   {},
                   noFill,
                   nullptr,
                   {"\"Order\"", "\"Odd\"", "not plain text"}},
        SchemaCase{"MarkupInTheRequestTypesDocumentation",
                   R"(<xs:element ref="Order"/>)",
                   "<xs:element name=\"Order\"><xs:annotation><xs:documentation>a <i>b</i></xs:documentation>"
                   "</xs:annotation><xs:complexType/></xs:element>",
                   nullptr,
                   nullptr,
                   nullptr,
                   {},
                   noFill,
                   nullptr,
                   {"\"Order\"", "not plain text"}},
        SchemaCase{"FieldNamesThatDifferOnlyInCase",
                   order(R"(<xs:element name="Note"/><xs:element name="NOTE"/>)"),
                   {},
                   nullptr,
                   nullptr,
                   nullptr,
                   {},
                   noFill,
                   nullptr,
                   {"\"Order\"", "\"NOTE\""}},
        SchemaCase{"FieldNameThatIsNoXmlName",
                   order(R"(<xs:element name="two words"/>)"),
                   {},
                   nullptr,
                   nullptr,
                   nullptr,
                   {},
                   noFill,
                   nullptr,
                   {"\"Order\"", "\"two words\"", "not an XML name"}},
        SchemaCase{"RequestTypeThatRepeatsAnother",
                   R"(<xs:element name="FIRST"><xs:complexType/></xs:element>)",
                   {},
                   nullptr,
                   nullptr,
                   nullptr,
                   {},
                   noFill,
                   nullptr,
                   {"\"FIRST\"", "tsFIRST"}},
        SchemaCase{"RequestTypeTakingTheFreeTextTabName",
                   R"(<xs:element name="custom"><xs:complexType/></xs:element>)",
                   {},
                   nullptr,
                   nullptr,
                   nullptr,
                   {},
                   noFill,
                   nullptr,
                   {"\"custom\"", "tscustom"}},
        SchemaCase{"DerivationCycle",
                   order(R"(<xs:element name="F" type="Loop"/>)"),
                   R"(<xs:simpleType name="Loop"><xs:restriction base="Loop"/></xs:simpleType>)",
                   nullptr,
                   nullptr,
                   nullptr,
                   {},
                   noFill,
                   nullptr,
                   {"\"Order\"", "derived from itself"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers what a single table row cannot: two request types left out for different reasons, an
// undefined field type and a field name that is not an XML name. They stand before and after
// First, with Last at the end, so neither may stop the reading of what follows.
TEST(SchemaCases, EveryTypeLeftOutIsInTheOneMessageAndTheOthersAreBuilt) {
    test::RecordingPrompter prompter;
    EditorWindow w;
    // No shared types are passed here; apart from the deliberately undefined Nowhere, the fields
    // use built-in types or none.
    w.generate(test::requestSchemaText(
        R"(<xs:element name="Bad1"><xs:complexType><xs:sequence><xs:element name="F" type="Nowhere"/>
           </xs:sequence></xs:complexType></xs:element>)" +
        firstType +
        R"(<xs:element name="Bad2"><xs:complexType><xs:sequence><xs:element name="a b"/>
           </xs:sequence></xs:complexType></xs:element>
           <xs:element name="Last"><xs:complexType><xs:sequence><xs:element name="L" type="xs:date"/>
           </xs:sequence></xs:complexType></xs:element>)"));
    EXPECT_EQ(w.tabNames(), (QStringList{"tsCustom", "tsFirst", "tsLast"}));
    // Bad1 and Bad2 must share one message rather than bring up one each.
    ASSERT_EQ(prompter.errors.size(), 1);
    const QString message = prompter.errors.first();
    EXPECT_TRUE(message.contains(QStringLiteral("TestRequest.xsd")));
    // The types left out are named in the order in which the schema declares them.
    EXPECT_LT(message.indexOf(QStringLiteral("\"Bad1\"")), message.indexOf(QStringLiteral("\"Bad2\"")));
    // A type that was built must not be listed among those left out.
    EXPECT_FALSE(message.contains(QStringLiteral("\"First\"")));
    EXPECT_TRUE(w.btnRequest->isEnabled());
    // Every built tab is laid out: its first label sits at the margin.
    EXPECT_EQ(w.control(QStringLiteral("tsLast"), QStringLiteral("lblLast_L"))->pos(), QPoint(10, 10));
    w.activate(QStringLiteral("tsLast"));
    // Nothing was filled in, yet the required date is expected to have content: an empty element
    // written as <L/> would not match this text.
    EXPECT_TRUE(w.assemble().contains(QStringLiteral("<Last><L>")));
}

} // namespace
