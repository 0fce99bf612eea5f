// Assembly of the request document from the active tab: value rules per kind, element order, the
// declaration, the indented copy into the free-text memo and the failures.
#include "EditorWindow.h"

#include "editor/IndentedXml.h"
#include "platform/ui/DateField.h"
#include "platform/xml/XmlNode.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace qev;
using test::EditorWindow;
using test::orderSchemaText;

// Generates request tabs from small schemas, fills in their controls and compares what assembly
// returns, what it leaves in xdRequest and what it copies into mCustom. The order of calls
// matters: controls exist only after generate(), and assemble() works on the active page, so a
// test activates its tab before assembling. ValueRules runs one table of field declarations,
// filling steps and expected elements through that path. The single tests cover the copy,
// unmatched pages and missing controls, then indentXml on its own and the demo schema from file to
// finished text.
const QString Declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>");

// The serialised children of the request type element.
QString orderContent(const xml::XmlDocument& doc) {
    // The root is the envelope Requests, so its first child element is the request type.
    xmlNodePtr order = xml::firstElementChild(doc.root());
    QString out;
    // The elements are joined with nothing between them, so two memo lines read as
    // <F>a</F><F>b</F> and any stray element shows up in the comparison.
    for (xmlNodePtr field : xml::elementChildren(order))
        out += xml::nodeXml(field);
    return out;
}

// One row of the table: fields is spliced into the sequence of Order, fill runs on the generated
// controls, and expected is compared after decoding from UTF-8.
struct ValueCase {
    const char* name;
    const char* fields;
    std::function<void(EditorWindow&)> fill;
    const char* expected; // the content of the Order element
};

// GoogleTest finds this overload through the namespace of ValueCase, so a failing case is reported
// by its name and not as raw bytes.
void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.name;
}

// Builds both object names from the request type: "F" on Order is looked up as edtOrder_F on page
// tsOrder. The lookup filters on the class T as well, so a control of another kind gives null,
// just as a missing one does.
template <typename T> T* field(EditorWindow& w, const char* name, const char* requestType = "Order") {
    const QString type = QLatin1String(requestType);
    return w.control<T>(QStringLiteral("ts") + type,
                        QStringLiteral("edt") + type + u'_' + QLatin1String(name));
}

// For cases about untouched controls: what is assembled comes from the state the generator left
// them in.
const auto nothing = [](EditorWindow&) {
};

// Global declarations offered to each case. Code is a restriction without enumeration values,
// which makes it derived but with nothing to choose from. The escaped ampersand in the last colour
// has to be decoded for the list and escaped again on output.
const QByteArray valueTypes = R"(
  <xs:simpleType name="Colour"><xs:restriction base="xs:string"><xs:enumeration value="red"/>
    <xs:enumeration value="green"/><xs:enumeration value="blue &amp; white"/></xs:restriction></xs:simpleType>
  <xs:simpleType name="Code"><xs:restriction base="xs:string"/></xs:simpleType>
  <xs:element name="Shared" type="xs:string"/>)";

// Holds no state; each case builds its own window, so nothing typed in one case reaches the next.
class ValueRules : public ::testing::TestWithParam<ValueCase> {};

// Generation leaves the free-text tab active, so without the activate call the text would be empty
// whatever was filled in.
TEST_P(ValueRules, WriteTheFieldElements) {
    const ValueCase& c = GetParam();
    EditorWindow w;
    w.generate(orderSchemaText(c.fields, valueTypes));
    c.fill(w);
    w.activate(QStringLiteral("tsOrder"));
    const QString text = w.assemble();
    // Empty text is the answer for a page without a request type. Stopping here keeps orderContent
    // from reading a document that was not assembled.
    ASSERT_FALSE(text.isEmpty());
    EXPECT_EQ(orderContent(w.xdRequest), QString::fromUtf8(c.expected));
    // The text is the document in xdRequest.
    EXPECT_EQ(text, w.xdRequest.toText());
}

// A field is optional when it has minOccurs="0" and required otherwise, which decides between no
// element and an empty one. It also shifts list indexes: an optional list starts with the
// no-selection entry, so index 3 is the third colour, "blue & white", while in a required list
// index 1 is already the second, "green".
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueRules,
    ::testing::Values(
        ValueCase{"OptionalComboLeftAtNoSelection", R"(<xs:element name="F" type="Colour" minOccurs="0"/>)",
                  nothing, ""},
        ValueCase{"OptionalComboWithAnEntry", R"(<xs:element name="F" type="Colour" minOccurs="0"/>)",
                  [](EditorWindow& w) { field<QComboBox>(w, "F")->setCurrentIndex(3); },
                  "<F>blue &amp; white</F>"},
        ValueCase{"RequiredComboFirstEntry", R"(<xs:element name="F" type="Colour"/>)", nothing,
                  "<F>red</F>"},
        ValueCase{"RequiredComboOtherEntry", R"(<xs:element name="F" type="Colour"/>)",
                  [](EditorWindow& w) { field<QComboBox>(w, "F")->setCurrentIndex(1); }, "<F>green</F>"},
        ValueCase{"RequiredDerivedWithoutValues", R"(<xs:element name="F" type="Code"/>)", nothing, "<F/>"},
        ValueCase{"OptionalDerivedWithoutValues", R"(<xs:element name="F" type="Code" minOccurs="0"/>)",
                  nothing, ""},
        ValueCase{"OptionalEditEmpty", R"(<xs:element name="F" type="xs:string" minOccurs="0"/>)", nothing,
                  ""},
        ValueCase{"OptionalEditOneSpace", R"(<xs:element name="F" type="xs:string" minOccurs="0"/>)",
                  [](EditorWindow& w) { field<QLineEdit>(w, "F")->setText(QStringLiteral(" ")); },
                  "<F> </F>"},
        ValueCase{"EditTextAsTypedAndEscaped", R"(<xs:element name="F" type="xs:string" minOccurs="0"/>)",
                  [](EditorWindow& w) { field<QLineEdit>(w, "F")->setText(QStringLiteral(" a<b & č ")); },
                  "<F> a&lt;b &amp; č </F>"},
        ValueCase{"RequiredEditEmpty", R"(<xs:element name="F" type="xs:string"/>)", nothing, "<F/>"},
        ValueCase{"OptionalDateUnticked", R"(<xs:element name="F" type="xs:date" minOccurs="0"/>)",
                  [](EditorWindow& w) { field<ui::DateField>(w, "F")->setDate(QDate(2024, 3, 5)); }, ""},
        ValueCase{"OptionalDateTicked", R"(<xs:element name="F" type="xs:date" minOccurs="0"/>)",
                  [](EditorWindow& w) {
                      // Setting the date does not tick the box, so the tick is a step of its own;
                      // the case before this one sets the same date without it and expects no
                      // element.
                      field<ui::DateField>(w, "F")->setDate(QDate(2024, 3, 5));
                      field<ui::DateField>(w, "F")->setChecked(true);
                  },
                  "<F>2024-03-05</F>"},
        ValueCase{"RequiredDate", R"(<xs:element name="F" type="xs:date"/>)",
                  [](EditorWindow& w) { field<ui::DateField>(w, "F")->setDate(QDate(2024, 3, 5)); },
                  "<F>2024-03-05</F>"},
        ValueCase{
            "MemoLinesTrimmedBlankOnesSkipped", R"(<xs:element name="F" maxOccurs="unbounded"/>)",
            [](EditorWindow& w) { field<ui::Memo>(w, "F")->setText(QStringLiteral("a\r\n\r\n  b  \r\n")); },
            "<F>a</F><F>b</F>"},
        ValueCase{"MemoControlCharactersTrimmed", R"(<xs:element name="F" maxOccurs="unbounded"/>)",
                  [](EditorWindow& w) { field<ui::Memo>(w, "F")->setText(QStringLiteral("\tx y\x01\r\n")); },
                  "<F>x y</F>"},
        // A line longer than the memo is wide still counts once: lines are taken as typed.
        ValueCase{"MemoLongLineIsOneLine", R"(<xs:element name="F" maxOccurs="unbounded" minOccurs="0"/>)",
                  [](EditorWindow& w) {
                      // Two words of 40 letters and a space make 81 characters, too wide for one
                      // visual row; splitting at the wrap would give two elements.
                      field<ui::Memo>(w, "F")->setText(QString(40, u'w') + u' ' + QString(40, u'w'));
                  },
                  "<F>wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww</F>"},
        ValueCase{"RequiredMemoEmpty", R"(<xs:element name="F" maxOccurs="unbounded"/>)", nothing, "<F/>"},
        ValueCase{"RequiredMemoOnlyBlankLines", R"(<xs:element name="F" maxOccurs="unbounded"/>)",
                  [](EditorWindow& w) { field<ui::Memo>(w, "F")->setText(QStringLiteral("  \r\n\t\r\n")); },
                  "<F/>"},
        ValueCase{"OptionalMemoEmpty", R"(<xs:element name="F" maxOccurs="unbounded" minOccurs="0"/>)",
                  nothing, ""},
        // Whatever the fields before it wrote, an empty required memo writes one empty element.
        ValueCase{
            "RequiredMemoAfterAFilledOne",
            R"(<xs:element name="F" maxOccurs="unbounded"/><xs:element name="G" maxOccurs="unbounded"/>)",
            [](EditorWindow& w) { field<ui::Memo>(w, "F")->setText(QStringLiteral("x\r\ny")); },
            "<F>x</F><F>y</F><G/>"},
        ValueCase{"FieldByRefTakesTheReferencedName", R"(<xs:element ref="Shared" minOccurs="0"/>)",
                  [](EditorWindow& w) { field<QLineEdit>(w, "Shared")->setText(QStringLiteral("s")); },
                  "<Shared>s</Shared>"},
        ValueCase{"AllOptionalAndEmpty",
                  R"(<xs:element name="A" type="xs:string" minOccurs="0"/>
                     <xs:element name="B" type="xs:date" minOccurs="0"/>
                     <xs:element name="C" type="Colour" minOccurs="0"/>
                     <xs:element name="D" maxOccurs="unbounded" minOccurs="0"/>)",
                  nothing, ""},
        // Field order is the schema's, whatever the order of filling.
        ValueCase{"FieldOrderFollowsTheSchema",
                  R"(<xs:element name="B" type="xs:string"/><xs:element name="A" type="xs:string"/>)",
                  [](EditorWindow& w) {
                      // Filled in the reverse of the declared order: A gets 1 first, yet B with 2
                      // has to come out first.
                      field<QLineEdit>(w, "A")->setText(QStringLiteral("1"));
                      field<QLineEdit>(w, "B")->setText(QStringLiteral("2"));
                  },
                  "<B>2</B><A>1</A>"}),
    [](const auto& info) { return std::string(info.param.name); });

// One field of each control kind. Kind and Note are optional and stay untouched in the tests
// below, so neither may appear in the assembled text.
const QByteArray orderExample = R"(
  <xs:element name="Date" type="xs:date"/>
  <xs:element name="Kind" minOccurs="0"><xs:simpleType><xs:restriction base="xs:string">
    <xs:enumeration value="new"/><xs:enumeration value="repeat"/></xs:restriction></xs:simpleType></xs:element>
  <xs:element name="Note" type="xs:string" minOccurs="0"/>
  <xs:element name="Item" type="xs:string" maxOccurs="unbounded"/>)";

// Covers both outputs of one assembly: the compact text that is returned and the indented text
// that replaces the memo's content.
TEST(RequestAssembler, OrderExampleAndItsIndentedCopy) {
    EditorWindow w;
    w.generate(orderSchemaText(orderExample));
    field<ui::DateField>(w, "Date")->setDate(QDate(2024, 3, 5));
    field<ui::Memo>(w, "Item")->setText(QStringLiteral("A\r\nB"));
    w.activate(QStringLiteral("tsOrder"));
    // Text already in the memo must be replaced, not added to.
    w.mCustom->setText(QStringLiteral("old text"));
    // Aims 5 pixels from the left edge at half height, where the box itself is drawn. The default
    // target is the middle of the widget, which need not lie on the box or its caption.
    QTest::mouseClick(w.cbCopyRequest, Qt::LeftButton, {}, QPoint(5, w.cbCopyRequest->height() / 2));
    // Stops if the click missed, as the memo would then keep its old text and the comparison below
    // would point at the wrong cause.
    ASSERT_TRUE(w.cbCopyRequest->isChecked());

    const QString text = w.assemble();
    // The returned text has a line feed after the declaration and one at its end, with the
    // elements in a single line.
    EXPECT_EQ(text, Declaration + QStringLiteral("\n<Requests><Order><Date>2024-03-05</Date><Item>A</Item>"
                                                 "<Item>B</Item></Order></Requests>\n"));
    // The copy differs in three ways: lines end in a carriage return and line feed, each level is
    // indented by two spaces, and no line break follows the last tag.
    EXPECT_EQ(w.mCustom->text(), Declaration + QStringLiteral("\r\n"
                                                              "<Requests>\r\n"
                                                              "  <Order>\r\n"
                                                              "    <Date>2024-03-05</Date>\r\n"
                                                              "    <Item>A</Item>\r\n"
                                                              "    <Item>B</Item>\r\n"
                                                              "  </Order>\r\n"
                                                              "</Requests>"));
    // The copy leaves the active page where it is.
    EXPECT_EQ(w.pcRequest->currentWidget()->objectName(), QStringLiteral("tsOrder"));
}

// The required date starts at today's date, so the text differs from day to day and is only
// checked for not being empty.
TEST(RequestAssembler, UntickedCopyLeavesTheFreeTextAlone) {
    EditorWindow w;
    w.generate(orderSchemaText(orderExample));
    w.activate(QStringLiteral("tsOrder"));
    w.mCustom->setText(QStringLiteral("kept"));
    EXPECT_FALSE(w.assemble().isEmpty());
    EXPECT_EQ(w.mCustom->text(), QStringLiteral("kept"));
}

// An empty optional field writes nothing, but its parent stays: Order is written as an empty
// element, both in the text and in the copy.
TEST(RequestAssembler, EmptyRequestTypeElementIsWrittenWhenNothingIsFilledIn) {
    EditorWindow w;
    w.generate(orderSchemaText(R"(<xs:element name="A" minOccurs="0"/>)"));
    w.activate(QStringLiteral("tsOrder"));
    w.cbCopyRequest->setChecked(true);
    EXPECT_EQ(w.assemble(), Declaration + QStringLiteral("\n<Requests><Order/></Requests>\n"));
    EXPECT_EQ(w.mCustom->text(), Declaration + QStringLiteral("\r\n<Requests>\r\n  <Order/>\r\n</Requests>"));
}

// Three ways to have no request type: the free-text page, a page name that differs in case, and no
// active page. These give empty text, not an exception.
TEST(RequestAssembler, NoMatchingRequestTypeGivesEmptyTextAndKeepsTheFreeText) {
    EditorWindow w;
    w.generate(orderSchemaText(orderExample));
    w.cbCopyRequest->setChecked(true);
    w.mCustom->setText(QStringLiteral("kept"));
    w.pcRequest->setCurrentIndex(0); // the free-text tab
    EXPECT_TRUE(w.assemble().isEmpty());
    w.activate(QStringLiteral("tsOrder"));
    // The rename has to follow the activation, because the window finds a tab by its exact name.
    w.tab(QStringLiteral("tsOrder"))->setObjectName(QStringLiteral("tsorder")); // case matters here
    EXPECT_TRUE(w.assemble().isEmpty());
    w.pcRequest->setActivePageIndex(-1);
    EXPECT_TRUE(w.assemble().isEmpty());
    // The copy is ticked throughout, so one check at the end covers the three calls: a copy made
    // by any of them would have overwritten this text.
    EXPECT_EQ(w.mCustom->text(), QStringLiteral("kept"));
}

// Page names are matched with case, as the test before shows; the names of the controls on the
// page are not.
TEST(RequestAssembler, ControlsAreFoundWithoutRegardToCase) {
    EditorWindow w;
    w.generate(orderSchemaText(R"(<xs:element name="Note" type="xs:string"/>)"));
    auto* edit = field<QLineEdit>(w, "Note");
    // The pointer is fetched before the rename, since the test's own lookup does respect case.
    edit->setObjectName(QStringLiteral("EDTORDER_NOTE"));
    edit->setText(QStringLiteral("found"));
    w.activate(QStringLiteral("tsOrder"));
    w.assemble();
    EXPECT_EQ(orderContent(w.xdRequest), QStringLiteral("<Note>found</Note>"));
}

// The field is called B-C, so the test also shows that a hyphen goes into the control name
// unchanged.
TEST(RequestAssembler, MissingControlIsAnError) {
    EditorWindow w;
    w.generate(orderSchemaText(R"(<xs:element name="A" type="xs:string"/>
                                  <xs:element name="B-C" type="xs:string"/>)"));
    // Deleting a widget takes it off its parent at once, so assembly finds A but has nothing to
    // read for B-C.
    delete field<QLineEdit>(w, "B-C");
    w.activate(QStringLiteral("tsOrder"));
    // With the copy ticked, an unchanged memo proves that the failure came before the copy was
    // made.
    w.cbCopyRequest->setChecked(true);
    w.mCustom->setText(QStringLiteral("kept"));
    try {
        w.assemble();
        ADD_FAILURE() << "assembly did not fail";
    } catch (const Exception& e) {
        // The message has to name the control that was looked for, so that the field at fault can
        // be told from it.
        EXPECT_TRUE(e.message().contains(QStringLiteral("edtOrder_B-C"))) << e.message().toStdString();
    }
    EXPECT_EQ(w.mCustom->text(), QStringLiteral("kept"));
}

// The replacement has the right name and parent and differs only in class, so the exception shows
// that the kind of control is checked too.
TEST(RequestAssembler, ControlOfAnotherKindCountsAsMissing) {
    EditorWindow w;
    w.generate(orderSchemaText(R"(<xs:element name="A" type="xs:date"/>)"));
    QWidget* tab = w.tab(QStringLiteral("tsOrder"));
    delete field<ui::DateField>(w, "A");
    (new QLineEdit(tab))->setObjectName(QStringLiteral("edtOrder_A"));
    w.activate(QStringLiteral("tsOrder"));
    EXPECT_THROW(w.assemble(), Exception);
}

// The input needs no line breaks of its own. Elements holding text stay on one line, elements
// holding elements are opened up, and the declaration is carried over as written.
TEST(IndentedXml, CopiesDeclarationValuesAndIndentsByLevel) {
    EXPECT_EQ(
        editor::indentXml(QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><a x=\"1&amp;\">"
                                         "<b>t &lt; u</b><c><d/></c></a>")),
        QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?>\r\n"
                       "<a x=\"1&amp;\">\r\n"
                       "  <b>t &lt; u</b>\r\n"
                       "  <c>\r\n"
                       "    <d/>\r\n"
                       "  </c>\r\n"
                       "</a>"));
    // Input that is already indented gives the same layout: the white space between its elements
    // is dropped, not added to the new indentation.
    EXPECT_EQ(
        editor::indentXml(QStringLiteral("<?xml version=\"1.0\" standalone=\"no\"?>\n<a>\n  <b/>\n</a>")),
        QStringLiteral("<?xml version=\"1.0\" standalone=\"no\"?>\r\n<a>\r\n  <b/>\r\n</a>"));
    // Text that is not well formed, here an element that is never closed, throws and gives no
    // partial result.
    EXPECT_THROW(editor::indentXml(QStringLiteral("<a>")), Exception);
    // The text is already decoded: a declared encoding only travels into the copy.
    EXPECT_EQ(editor::indentXml(QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><a>č</a>")),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?>\r\n<a>č</a>"));
}

} // namespace

namespace {

// Runs the whole path on a schema file from disk. QEV_DEMO_SCHEMAS has to expand to a string
// literal, because the file name is joined to it at compile time.
TEST(DemoSchema, TabsAndARequestFromTheDemoRequestSchema) {
    EditorWindow w;
    w.generateFrom(QStringLiteral(QEV_DEMO_SCHEMAS "/DemoRequest.xsd"));
    ASSERT_EQ(w.tabNames(), (QStringList{"tsCustom", "tsCustomerQuery", "tsOrderStatus", "tsShipment"}));
    EXPECT_EQ(w.pcRequest->tabText(1), QStringLiteral("Customer query"));
    EXPECT_EQ(w.pcRequest->tabText(3), QStringLiteral("Shipment"));
    EXPECT_EQ(w.window.windowTitle(), QStringLiteral("QEV Dazive Tester --> DemoRequest.xsd"));

    field<QLineEdit>(w, "ShipmentId", "Shipment")->setText(QStringLiteral("S-1"));
    auto* carrier = field<QComboBox>(w, "Carrier", "Shipment");
    EXPECT_EQ(carrier->itemText(0), QStringLiteral("( no selection )"));
    // The entry is looked up by its text, so the test does not depend on its position after the
    // no-selection entry.
    carrier->setCurrentIndex(carrier->findText(QStringLiteral("Courier")));
    field<QLineEdit>(w, "Weight", "Shipment")->setText(QStringLiteral("12.5"));
    // The date is expected in the output although no box is ticked here, which holds for a
    // required date but not for an unticked optional one.
    field<ui::DateField>(w, "ShipDate", "Shipment")->setDate(QDate(2024, 3, 5));
    // Three lines give two elements: the middle one is blank and skipped, and the last is trimmed
    // to "keep dry".
    field<ui::Memo>(w, "Note", "Shipment")->setText(QStringLiteral("fragile\r\n  \r\n keep dry "));
    EXPECT_EQ(field<ui::Memo>(w, "Note", "Shipment")->toolTip(), QStringLiteral("Free notes, one per line"));

    w.activate(QStringLiteral("tsShipment"));
    w.cbCopyRequest->setChecked(true);
    EXPECT_EQ(w.assemble(),
              Declaration + QStringLiteral(
                                "\n<Requests><Shipment><ShipmentId>S-1</ShipmentId><Carrier>Courier</Carrier>"
                                "<Weight>12.5</Weight><ShipDate>2024-03-05</ShipDate><Note>fragile</Note>"
                                "<Note>keep dry</Note></Shipment></Requests>\n"));
    // Only the start is compared; the full indented layout is pinned by the order example.
    EXPECT_TRUE(
        w.mCustom->text().startsWith(Declaration + QStringLiteral("\r\n<Requests>\r\n  <Shipment>\r\n")));
}

} // namespace
