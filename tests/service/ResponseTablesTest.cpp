// The response table description: path rule, tables and columns with their marks, and the file.
#include "platform/schema/ResponseTables.h"
#include "platform/schema/SchemaModel.h"
#include "platform/xml/XmlNode.h"
#include "schema/SchemaFiles.h"

#include <QFile>
#include <gtest/gtest.h>

using qev::schema::SchemaError;
using qev::schema::responseSchemaPath;
using qev::schema::ResponseTables;
using qev::test::SchemaFiles;

namespace {

// Uses EXPECT because ASSERT needs a function returning void. When the file cannot be opened the
// failure is recorded and an empty array comes back, so the caller's comparison normally fails as
// well.
QByteArray readFile(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// Precedes the root element in each expected text; the newline after the declaration is part of
// the exact comparison.
const QByteArray kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Writes the response schema beside a request schema and builds; returns the written file's text.
class ResponseTablesBuild : public testing::Test {
protected:
    // No request schema is written: build() gets the path of OrderRequest.xsd and must work from
    // OrderResponse.xsd beside it. The result goes to the folder given as third argument, here the
    // root of the test files and not Schemas.
    QByteArray build(const QByteArray& responseSchema) {
        files.write("Schemas/OrderResponse.xsd", responseSchema);
        ResponseTables::build(files.path("Schemas/OrderRequest.xsd"), working, files.path("."));
        return readFile(files.path("responsetables.xml"));
    }

    SchemaFiles files;
    // Filled by build() along with the file, so a test can compare both results.
    qev::xml::XmlDocument working;
};

struct PathCase {
    const char* request;
    const char* response;
};

class ResponsePath : public testing::TestWithParam<PathCase> {};

// The word is found in any letter case and at each place in the path, folders included, and is
// always replaced by "Response" in exactly that spelling. The rest of the path keeps its case and
// its separators.
TEST_P(ResponsePath, EveryRequestBecomesResponse) {
    EXPECT_EQ(responseSchemaPath(QString::fromUtf8(GetParam().request)),
              QString::fromUtf8(GetParam().response));
}

// The fourth path lacks the word and comes back unchanged, so request and response then share one
// schema file. In the last, requestRequest gives two replacements and ReQuEsT a third, whatever
// letters stand around them.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResponsePath,
    testing::Values(PathCase{"C:\\x\\OrderRequest.xsd", "C:\\x\\OrderResponse.xsd"},
                    PathCase{"D:\\Requests\\ARequest.xsd", "D:\\Responses\\AResponse.xsd"},
                    PathCase{"orderREQUEST.xsd", "orderResponse.xsd"},
                    PathCase{"/srv/plain/orders.xsd", "/srv/plain/orders.xsd"},
                    PathCase{"/a/requestRequest/x-ReQuEsT-y.xsd", "/a/ResponseResponse/x-Response-y.xsd"}));

// Children of the first global element become responses. Inside one, simple children that do not
// repeat are gathered in "mastertable", which comes first: Id, Date and Kind end up together
// although F, Items, Two and Flat stand between them. Each structured or repeating child gets a
// table of its own. OnlyTables has no simple single child and so no mastertable; its Repeated
// counts as repeating because the sequence around it is unbounded.
TEST_F(ResponseTablesBuild, DescribesMasterAndFieldTablesExactly) {
    // Documentation counts when an element is reached by ref: Order, Id and F carry theirs on the
    // global element. Empty is declared in place, so its own text is dropped and its title is just
    // " (Empty)", with the leading space that separates text and name.
    const QByteArray text = build(SchemaFiles::xsd(R"(
      <xs:element name="Responses"><xs:complexType><xs:sequence>
        <xs:element ref="Order"/>
        <xs:element name="Empty"><xs:annotation><xs:documentation>own, never shown</xs:documentation>
          </xs:annotation><xs:complexType/></xs:element>
        <xs:element name="OnlyTables" type="OnlyTablesType"/>
      </xs:sequence></xs:complexType></xs:element>
      <xs:element name="Order" type="OrderType">
        <xs:annotation><xs:documentation>Narocilo</xs:documentation></xs:annotation>
      </xs:element>
      <xs:element name="Id" type="xs:int">
        <xs:annotation><xs:documentation>Identifier</xs:documentation></xs:annotation>
      </xs:element>
      <xs:element name="F">
        <xs:annotation><xs:documentation>Structured field</xs:documentation></xs:annotation>
        <xs:complexType><xs:sequence>
          <xs:element name="a"/>
          <xs:element name="b"><xs:complexType><xs:sequence>
            <xs:element ref="Id"/><xs:element name="d" type="xs:date" maxOccurs="unbounded"/>
          </xs:sequence></xs:complexType></xs:element>
        </xs:sequence></xs:complexType>
      </xs:element>
      <xs:complexType name="OrderType"><xs:sequence>
        <xs:element ref="Id"/>
        <xs:element name="Date" type="xs:date" minOccurs="0"/>
        <xs:element ref="F"/>
        <xs:element name="Items" type="xs:string" maxOccurs="unbounded"/>
        <xs:element name="Two"><xs:complexType><xs:sequence>
          <xs:element name="b" type="Pair"/><xs:element name="x" type="xs:int"/><xs:element name="e" type="Pair"/>
        </xs:sequence></xs:complexType></xs:element>
        <xs:element name="Flat" type="Pair"/>
        <xs:element name="Kind" type="KindType"/>
      </xs:sequence></xs:complexType>
      <xs:complexType name="Pair"><xs:sequence>
        <xs:element name="p" type="xs:decimal"/><xs:element name="q"/>
      </xs:sequence></xs:complexType>
      <xs:simpleType name="KindType"><xs:restriction base="xs:string"><xs:enumeration value="k"/>
      </xs:restriction></xs:simpleType>
      <xs:complexType name="OnlyTablesType"><xs:sequence maxOccurs="unbounded">
        <xs:element name="Repeated" type="xs:string"/>
      </xs:sequence></xs:complexType>)"));

    // A table is "complex" when a child has structure of its own. Its direct simple columns are
    // then marked master, and detail names the last structured child: F holds a as master and b's
    // Id and d as plain columns. Two has b and e, so detail is e, while the columns of both are
    // listed around x. Flat has simple children only and gets neither type nor mark. A column
    // without a declared type is "string", and the xs prefix is dropped.
    const QByteArray expected = kDeclaration +
                                "<responsetables>"
                                "<response name=\"Order\" title=\"Narocilo (Order)\">"
                                "<table name=\"mastertable\" title=\"\" type=\"master\">"
                                "<column name=\"Id\" caption=\"Identifier\" type=\"int\"/>"
                                "<column name=\"Date\" caption=\"\" type=\"date\"/>"
                                "<column name=\"Kind\" caption=\"\" type=\"KindType\"/>"
                                "</table>"
                                "<table name=\"F\" title=\"Structured field\" type=\"complex\" detail=\"b\">"
                                "<column name=\"a\" caption=\"\" type=\"string\" master=\"true\"/>"
                                "<column name=\"Id\" caption=\"Identifier\" type=\"int\"/>"
                                "<column name=\"d\" caption=\"\" type=\"date\"/>"
                                "</table>"
                                "<table name=\"Items\" title=\"\"/>"
                                "<table name=\"Two\" title=\"\" type=\"complex\" detail=\"e\">"
                                "<column name=\"p\" caption=\"\" type=\"decimal\"/>"
                                "<column name=\"q\" caption=\"\" type=\"string\"/>"
                                "<column name=\"x\" caption=\"\" type=\"int\" master=\"true\"/>"
                                "<column name=\"p\" caption=\"\" type=\"decimal\"/>"
                                "<column name=\"q\" caption=\"\" type=\"string\"/>"
                                "</table>"
                                "<table name=\"Flat\" title=\"\">"
                                "<column name=\"p\" caption=\"\" type=\"decimal\"/>"
                                "<column name=\"q\" caption=\"\" type=\"string\"/>"
                                "</table>"
                                "</response>"
                                "<response name=\"Empty\" title=\" (Empty)\"/>"
                                "<response name=\"OnlyTables\" title=\" (OnlyTables)\"><table "
                                "name=\"Repeated\" title=\"\"/></response>"
                                "</responsetables>\n";
    // Compared as std::string so that a mismatch is printed as readable text.
    EXPECT_EQ(text.toStdString(), expected.toStdString());

    // The working document holds the same description.
    EXPECT_EQ(working.toBytes(), expected);
}

// A type that is already being walked is not entered again, but its element still counts as
// structured. Tree lists value, then meets child of type Node inside Node: child becomes the
// detail and adds no columns. For Ping the walk goes from A through toB into B and stops at toA,
// then goes on with b2, so the stop skips one element and not the rest of the sequence.
TEST_F(ResponseTablesBuild, SelfReferringTypesStopWhereTheirTypeIsAlreadyWalked) {
    const QByteArray text = build(SchemaFiles::xsd(R"(
      <xs:element name="Responses"><xs:complexType><xs:sequence>
        <xs:element name="R"><xs:complexType><xs:sequence>
          <xs:element name="Tree" type="Node"/>
          <xs:element name="Ping" type="A"/>
        </xs:sequence></xs:complexType></xs:element>
      </xs:sequence></xs:complexType></xs:element>
      <xs:complexType name="Node"><xs:sequence>
        <xs:element name="value"/><xs:element name="child" type="Node" maxOccurs="unbounded"/>
      </xs:sequence></xs:complexType>
      <xs:complexType name="A"><xs:sequence>
        <xs:element name="a1"/><xs:element name="toB" type="B"/>
      </xs:sequence></xs:complexType>
      <xs:complexType name="B"><xs:sequence>
        <xs:element name="b1"/><xs:element name="toA" type="A"/><xs:element name="b2"/>
      </xs:sequence></xs:complexType>)"));
    // Ping's detail is toA and not toB, because the last structured element met wins even when it
    // lies deeper. Only a1 is marked master; b1 and b2 belong to the nested type.
    const QByteArray expected = kDeclaration +
                                "<responsetables><response name=\"R\" title=\" (R)\">"
                                "<table name=\"Tree\" title=\"\" type=\"complex\" detail=\"child\">"
                                "<column name=\"value\" caption=\"\" type=\"string\" master=\"true\"/>"
                                "</table>"
                                "<table name=\"Ping\" title=\"\" type=\"complex\" detail=\"toA\">"
                                "<column name=\"a1\" caption=\"\" type=\"string\" master=\"true\"/>"
                                "<column name=\"b1\" caption=\"\" type=\"string\"/>"
                                "<column name=\"b2\" caption=\"\" type=\"string\"/>"
                                "</table>"
                                "</response></responsetables>\n";
    EXPECT_EQ(text.toStdString(), expected.toStdString());
}

// Failures before the file is written leave the earlier file as it was.
struct FailureCase {
    // Serves both as the failure message and, through testNameOf, as part of the test's name, so
    // each title must be different.
    const char* title;
    QByteArray responseSchema; // null: no response schema file at all
};

// Ten children of the next type on each of eight levels: 10^8 columns if expanded blindly.
QByteArray multiplyingTypes() {
    QByteArray types;
    // Types T0 to T7 each refer to the next one ten times. No type contains itself, so the stop
    // for types already being walked never applies and the expansion has to be halted by its size.
    for (int level = 0; level < 8; ++level) {
        types += "<xs:complexType name='T" + QByteArray::number(level) + "'><xs:sequence>";
        for (int i = 0; i < 10; ++i)
            types += "<xs:element name='e" + QByteArray::number(i) + "' type='T" +
                     QByteArray::number(level + 1) + "'/>";
        types += "</xs:sequence></xs:complexType>";
    }
    // Ends the chain with a real type; without T8 the case would fail as an undefined type and
    // prove nothing about size.
    types +=
        "<xs:complexType name='T8'><xs:sequence><xs:element name='leaf'/></xs:sequence></xs:complexType>";
    // E is the global element, R its only response and F the table whose columns would multiply
    // from T0 down.
    return SchemaFiles::xsd("<xs:element name='E'><xs:complexType><xs:sequence><xs:element name='R'>"
                            "<xs:complexType><xs:sequence><xs:element name='F' type='T0'/></xs:sequence>"
                            "</xs:complexType></xs:element></xs:sequence></xs:complexType></xs:element>" +
                            types);
}

// A chain of 300 distinct types, each holding the next: deeper than the description walks.
QByteArray typeChain() {
    QByteArray types;
    // Each level holds a single element, so the whole chain would yield just one column. Depth is
    // what this case exceeds, where the multiplying types stay shallow and exceed the number of
    // columns.
    for (int level = 0; level < 300; ++level)
        types += "<xs:complexType name='C" + QByteArray::number(level) +
                 "'><xs:sequence><xs:element name='n' type='C" + QByteArray::number(level + 1) +
                 "'/></xs:sequence></xs:complexType>";
    // Closes the chain, as C299 refers to C300. With every type defined, the depth is left as the
    // reason to refuse the schema.
    types +=
        "<xs:complexType name='C300'><xs:sequence><xs:element name='leaf'/></xs:sequence></xs:complexType>";
    return SchemaFiles::xsd("<xs:element name='E'><xs:complexType><xs:sequence><xs:element name='R'>"
                            "<xs:complexType><xs:sequence><xs:element name='F' type='C0'/></xs:sequence>"
                            "</xs:complexType></xs:element></xs:sequence></xs:complexType></xs:element>" +
                            types);
}

class ResponseTablesFailure : public testing::TestWithParam<FailureCase> {};

// Every case must end in a SchemaError that names the response schema, though the caller passed
// the request path; this includes the case where the response schema does not exist.
TEST_P(ResponseTablesFailure, LeavesTheEarlierFileAlone) {
    SchemaFiles files;
    // Put where build() would write its result, so a file emptied or replaced before the schema
    // was fully described would show up in the last check.
    const QString earlier = files.write("responsetables.xml", "<earlier/>");
    // Tests for null and not for empty: a default QByteArray means that no file is written at all,
    // while the other cases write their text.
    if (!GetParam().responseSchema.isNull())
        files.write("OrderResponse.xsd", GetParam().responseSchema);
    qev::xml::XmlDocument working;
    try {
        ResponseTables::build(files.path("OrderRequest.xsd"), working, files.path("."));
        // Reached only if build() accepts the schema. FAIL returns from the test at once, so the
        // comparison of the earlier file is then skipped.
        FAIL() << GetParam().title;
    } catch (const SchemaError& e) {
        EXPECT_TRUE(e.message().contains(files.path("OrderResponse.xsd"))) << e.message().toStdString();
    }
    EXPECT_EQ(readFile(earlier), "<earlier/>");
}

// The cases fail at different stages: finding the file, recognising a schema, finding a global
// element, resolving types and groups, reading documentation, and the limits on size and depth.
// The function at the end turns titles into test names, since a name with spaces is not valid in
// GoogleTest.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResponseTablesFailure,
    testing::Values(
        FailureCase{"missing response schema", QByteArray()},
        FailureCase{"not a schema", QByteArray("<html/>")},
        FailureCase{"no global element", SchemaFiles::xsd("<xs:simpleType name='S'/>")},
        FailureCase{"undefined type", SchemaFiles::xsd("<xs:element name='E'><xs:complexType><xs:sequence>"
                                                       "<xs:element name='R'><xs:complexType><xs:sequence>"
                                                       "<xs:element name='x' type='Nope'/></xs:sequence>"
                                                       "</xs:complexType></xs:element></xs:sequence>"
                                                       "</xs:complexType></xs:element>")},
        FailureCase{"group cycle",
                    SchemaFiles::xsd("<xs:element name='E'><xs:complexType><xs:sequence>"
                                     "<xs:element name='R'><xs:complexType><xs:group ref='G'/>"
                                     "</xs:complexType></xs:element></xs:sequence>"
                                     "</xs:complexType></xs:element><xs:group name='G'>"
                                     "<xs:sequence><xs:group ref='G'/></xs:sequence></xs:group>")},
        FailureCase{
            "documentation with markup",
            SchemaFiles::xsd("<xs:element name='E'><xs:complexType><xs:sequence><xs:element ref='R'/>"
                             "</xs:sequence></xs:complexType></xs:element><xs:element name='R'>"
                             "<xs:annotation><xs:documentation><b/></xs:documentation></xs:annotation>"
                             "</xs:element>")},
        FailureCase{"multiplying types", multiplyingTypes()},
        FailureCase{"deep chain of types", typeChain()}),
    [](const testing::TestParamInfo<FailureCase>& info) { return qev::test::testNameOf(info.param.title); });

// Both schemas are valid, and E without children simply describes no responses, so the failure
// comes from writing into a folder that does not exist. The message must name the output file,
// where the schema failures above name the schema.
TEST(ResponseTablesOutput, UnwritableFolderIsAnErrorNamingTheFile) {
    SchemaFiles files;
    files.write("ARequest.xsd", SchemaFiles::xsd("<xs:element name='E'/>"));
    files.write("AResponse.xsd", SchemaFiles::xsd("<xs:element name='E'/>"));
    qev::xml::XmlDocument working;
    try {
        ResponseTables::build(files.path("ARequest.xsd"), working, files.path("no/such/folder"));
        FAIL();
    } catch (const qev::Exception& e) {
        EXPECT_TRUE(e.message().contains("responsetables.xml")) << e.message().toStdString();
    }
}

// The request schema holds a different element, Wrong, so a description built from the wrong file
// would lack R. The response schema lies in Responses, which is found only if the folder name is
// changed along with the file name.
TEST(ResponseTablesOutput, DirectoryNamesChangeTooAndAnEarlierFileIsReplaced) {
    SchemaFiles files;
    files.write("Requests/ARequest.xsd", SchemaFiles::xsd("<xs:element name='Wrong'/>"));
    files.write("Responses/AResponse.xsd", SchemaFiles::xsd(R"(
      <xs:element name="E"><xs:complexType><xs:sequence><xs:element name="R"/></xs:sequence></xs:complexType>
      </xs:element>)"));
    files.write("out/responsetables.xml", "<earlier/>");
    qev::xml::XmlDocument working;
    // The returned schema is the one the description was built from, as its file name shows.
    auto schema = ResponseTables::build(files.path("Requests/ARequest.xsd"), working, files.path("out"));
    ASSERT_TRUE(schema);
    EXPECT_TRUE(schema->fileName().endsWith("Responses/AResponse.xsd"));
    // The exact comparison proves that nothing of the earlier content remains. R has neither
    // simple nor structured children, so its response element stays empty.
    EXPECT_EQ(readFile(files.path("out/responsetables.xml")),
              kDeclaration + "<responsetables><response name=\"R\" title=\" (R)\"/></responsetables>\n");
}

TEST(ResponseTablesOutput, DescribesTheDemoResponseSchema) {
    SchemaFiles files;
    qev::xml::XmlDocument working;
    // The folder is a string literal supplied by the build and joined to the file name at compile
    // time. The schema is read from there, while the result goes to the temporary test folder.
    ResponseTables::build(QStringLiteral(QEV_DEMO_SCHEMA_DIR "/DemoRequest.xsd"), working, files.path("."));
    const QByteArray text = readFile(files.path("responsetables.xml"));
    // Asserted, because the text is parsed next and a missing or empty file should end the test
    // here.
    ASSERT_TRUE(text.startsWith(kDeclaration));
    auto written = qev::xml::XmlDocument::parse(text);
    QStringList responses;
    for (xmlNodePtr r : qev::xml::elementChildren(written.root()))
        responses << qev::xml::attribute(r, "name");
    // The order counts too: responses are listed as the schema declares them.
    EXPECT_EQ(responses, (QStringList{"CustomerQueryResponse", "OrderStatusResponse", "ShipmentResponse",
                                      "ResponseError"}));
    EXPECT_TRUE(text.contains("title=\"Customer query answer (CustomerQueryResponse)\""));
    // Looks for the complete column element, so name, caption and type must belong to the same
    // column and the master mark must be absent.
    EXPECT_TRUE(
        text.contains("<column name=\"Status\" caption=\"Outcome of the request\" type=\"string\"/>"));
}

} // namespace
