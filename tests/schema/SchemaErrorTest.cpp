// Broken, hostile and self-referring schemas: each fails with a message naming file and element,
// and none hangs or overflows the stack.
#include "platform/schema/ElementDocumentation.h"
#include "platform/schema/SchemaModel.h"
#include "schema/SchemaFiles.h"

#include <functional>
#include <gtest/gtest.h>

using qev::schema::Element;
using qev::schema::Schema;
using qev::schema::SchemaError;
using qev::test::SchemaFiles;

namespace {

// The first field of the envelope element, which the error cases exercise.
Element firstField(const QString& path) {
    // The handle from load is a temporary that ends with this statement, so the callers rely on an
    // Element staying usable without it. A fault that shows up during loading or while listing the
    // children is thrown from here, before the caller's own question is asked.
    return Schema::load(path)->envelopeElement().childElements().at(0);
}

// fields go inside the sequence of Env, while more is placed beside Env as global declarations,
// such as the types and groups the fields refer to. Env comes first in the file, and the cases
// count on it being the envelope element.
QByteArray envelopeWith(const QByteArray& fields, const QByteArray& more = {}) {
    return SchemaFiles::xsd("<xs:element name=\"Env\"><xs:complexType><xs:sequence>" + fields +
                            "</xs:sequence></xs:complexType></xs:element>" + more);
}

struct ErrorCase {
    // Names the test as well as the failure text, so two cases must not share a title: GoogleTest
    // requires distinct names within a suite.
    const char* title;
    // Null and empty differ here. QByteArray() is null and leaves the file absent, for "missing
    // file"; QByteArray("") is empty but not null, so a file of zero bytes is written, for "empty
    // file".
    QByteArray content; // written to bad.xsd unless null
    // Takes the path and not a loaded schema, so that faults found while loading and faults found
    // by a later question run through the same test body.
    std::function<void(const QString& path)> action;
    QStringList expected; // parts of the message besides the file name
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of ErrorCase. Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.title;
}

class SchemaErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(SchemaErrors, FailWithAnActionableMessage) {
    const ErrorCase& c = GetParam();
    SchemaFiles files;
    const QString path = c.content.isNull() ? files.path("bad.xsd") : files.write("bad.xsd", c.content);
    try {
        c.action(path);
        // FAIL records the failure and returns from the test, so the handler below does not take
        // it for the expected error. An exception of another type is not caught here either and
        // fails the test through GoogleTest.
        FAIL() << "no error for " << c.title;
    } catch (const SchemaError& e) {
        // The message must name bad.xsd by its full path even when the trouble lies with another
        // file. For "missing include" it therefore has to hold both this path and gone.xsd.
        EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
        for (const QString& part : c.expected)
            EXPECT_TRUE(e.message().contains(part))
                << part.toStdString() << " not in " << e.message().toStdString();
    }
}

// Asks for nothing beyond loading, so its cases are faults that must surface without a look at any
// element. Examples are the entity declarations, which are refused as such and not after an
// expansion, and 300 nested annotations against a limit of 256 levels.
const auto load = [](const QString& path) {
    Schema::load(path);
};
// Used for a file that is a proper schema but has no global element: it holds just a complex type,
// so the error comes from asking for an envelope.
const auto envelope = [](const QString& path) {
    Schema::load(path)->envelopeElement();
};
// Asks for the type of the field, so the name in its type attribute must be resolved. The three
// ways to fail are a name nobody declares, a prefix bound to no namespace, and a name that the XML
// Schema namespace does not contain.
const auto fieldType = [](const QString& path) {
    firstField(path).dataType();
};
// The answer needs the chain of base types, which may be a loop: S1 restricts S2, S2 restricts S3
// and S3 restricts S1 again. The shortest loop is a type A that extends A. Both must end in an
// error and not in endless walking.
const auto fieldDerived = [](const QString& path) {
    firstField(path).isDerived();
};
// Both cases put the text on a global element Doc and reach it through a ref, so the message has
// to name Doc, where the documentation stands. Markup and a comment inside the text are each
// refused.
const auto fieldDocumentation = [](const QString& path) {
    qev::schema::elementDocumentation(firstField(path));
};
// Listing the children follows group references and extension bases, so this is where their loops
// show. In one case type T refers to group A, A to B, and B back to A; in another, type A extends
// B, which extends A.
const auto fieldChildren = [](const QString& path) {
    firstField(path).childElements();
};
// The value "few" is not a number, and the message has to quote it together with the name of the
// field.
const auto fieldMinOccurs = [](const QString& path) {
    firstField(path).minOccurs();
};

// The cases run from faults in the file itself, through faults in includes and nesting, to names
// that cannot be resolved and definitions that lead back to themselves. GoogleTest accepts only
// letters, digits and underscores in test names, so each title passes through testNameOf first.
INSTANTIATE_TEST_SUITE_P(
    Cases, SchemaErrors,
    testing::Values(
        ErrorCase{"missing file", QByteArray(), load, {"does not exist"}},
        ErrorCase{"empty file", QByteArray(""), load, {"is empty"}},
        ErrorCase{"blank file", QByteArray("  \n\t"), load, {"is empty"}},
        ErrorCase{"not XML", QByteArray("this is not <xml"), load, {"not a valid XML document"}},
        ErrorCase{"root is not a schema",
                  QByteArray("<schema xmlns='urn:x'/>"),
                  load,
                  {"not an XML Schema", "urn:x"}},
        ErrorCase{"schema root without namespace", QByteArray("<schema/>"), load, {"not an XML Schema"}},
        ErrorCase{
            "entity bomb",
            QByteArray("<?xml version='1.0'?><!DOCTYPE s [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;'>"
                       "]><xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>&b;</xs:schema>"),
            load,
            {"Entity declarations"}},
        ErrorCase{"external entity",
                  QByteArray("<?xml version='1.0'?><!DOCTYPE s [<!ENTITY x SYSTEM 'file:///etc/passwd'>]>"
                             "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>&x;</xs:schema>"),
                  load,
                  {"Entity declarations"}},
        ErrorCase{"missing include",
                  SchemaFiles::xsd("<xs:include schemaLocation='gone.xsd'/>"),
                  load,
                  {"gone.xsd", "does not exist"}},
        ErrorCase{"include of a device",
                  SchemaFiles::xsd("<xs:include schemaLocation='/dev/zero'/>"),
                  load,
                  {"/dev/zero", "is not a regular file"}},
        ErrorCase{"nested past the limit",
                  SchemaFiles::xsd(QByteArray("<xs:annotation>").repeated(300) +
                                   QByteArray("</xs:annotation>").repeated(300)),
                  load,
                  {"not a valid XML document", "nested more than 256 levels"}},
        ErrorCase{"no global element",
                  SchemaFiles::xsd("<xs:complexType name='T'/>"),
                  envelope,
                  {"no global element"}},
        ErrorCase{"undefined data type",
                  envelopeWith("<xs:element name='Amount' type='Money'/>"),
                  fieldType,
                  {"\"Amount\"", "\"Money\"", "line "}},
        ErrorCase{"undeclared prefix",
                  envelopeWith("<xs:element name='Amount' type='nope:int'/>"),
                  fieldType,
                  {"\"Amount\"", "nope:int"}},
        ErrorCase{"unknown built-in name",
                  envelopeWith("<xs:element name='Amount' type='xs:money'/>"),
                  fieldType,
                  {"\"Amount\"", "xs:money"}},
        ErrorCase{"documentation with markup",
                  envelopeWith("<xs:element ref='Doc'/>",
                               "<xs:element name='Doc'><xs:annotation><xs:documentation>a <b>bold</b> text"
                               "</xs:documentation></xs:annotation></xs:element>"),
                  fieldDocumentation,
                  {"\"Doc\"", "not plain text"}},
        ErrorCase{"documentation with comment",
                  envelopeWith("<xs:element ref='Doc'/>",
                               "<xs:element name='Doc'><xs:annotation><xs:documentation>a<!-- c -->b"
                               "</xs:documentation></xs:annotation></xs:element>"),
                  fieldDocumentation,
                  {"\"Doc\"", "not plain text"}},
        ErrorCase{"undefined group",
                  envelopeWith("<xs:element name='F' type='T'/>",
                               "<xs:complexType name='T'><xs:group ref='G'/></xs:complexType>"),
                  fieldChildren,
                  {"\"G\"", "\"T\""}},
        ErrorCase{"minOccurs not a number",
                  envelopeWith("<xs:element name='F' minOccurs='few'/>"),
                  fieldMinOccurs,
                  {"\"F\"", "few"}},
        ErrorCase{"group refers to itself through another",
                  envelopeWith("<xs:element name='F' type='T'/>",
                               "<xs:complexType name='T'><xs:group ref='A'/></xs:complexType>"
                               "<xs:group name='A'><xs:sequence><xs:element name='a'/><xs:group ref='B'/>"
                               "</xs:sequence></xs:group>"
                               "<xs:group name='B'><xs:choice><xs:group ref='A'/></xs:choice></xs:group>"),
                  fieldChildren,
                  {"refers to itself"}},
        ErrorCase{"group refers to itself",
                  envelopeWith("<xs:element name='F' type='T'/>",
                               "<xs:complexType name='T'><xs:sequence><xs:group ref='A'/></xs:sequence>"
                               "</xs:complexType><xs:group name='A'><xs:sequence><xs:group ref='A'/>"
                               "</xs:sequence></xs:group>"),
                  fieldChildren,
                  {"\"A\"", "refers to itself"}},
        ErrorCase{"extension cycle",
                  envelopeWith("<xs:element name='F' type='A'/>",
                               "<xs:complexType name='A'><xs:complexContent><xs:extension base='B'/>"
                               "</xs:complexContent></xs:complexType>"
                               "<xs:complexType name='B'><xs:complexContent><xs:extension base='A'>"
                               "<xs:sequence><xs:element name='b'/></xs:sequence></xs:extension>"
                               "</xs:complexContent></xs:complexType>"),
                  fieldChildren,
                  {"derived from itself"}},
        ErrorCase{"extension cycle asked for derivation",
                  envelopeWith("<xs:element name='F' type='A'/>",
                               "<xs:complexType name='A'><xs:complexContent><xs:extension base='A'/>"
                               "</xs:complexContent></xs:complexType>"),
                  fieldDerived,
                  {"\"A\"", "derived from itself"}},
        ErrorCase{"restriction chain loop",
                  envelopeWith("<xs:element name='F' type='S1'/>",
                               "<xs:simpleType name='S1'><xs:restriction base='S2'/></xs:simpleType>"
                               "<xs:simpleType name='S2'><xs:restriction base='S3'/></xs:simpleType>"
                               "<xs:simpleType name='S3'><xs:restriction base='S1'/></xs:simpleType>"),
                  fieldDerived,
                  {"derived from itself"}}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return qev::test::testNameOf(info.param.title); });

TEST(SchemaSafety, FolderInsteadOfFileIsReported) {
    SchemaFiles files;
    // Writing a file below dir.xsd makes dir.xsd itself a folder. The path then exists and has the
    // usual ending, so a test for existence alone would let it through.
    files.write("dir.xsd/inside.txt", "x");
    try {
        Schema::load(files.path("dir.xsd"));
        FAIL();
    } catch (const SchemaError& e) {
        EXPECT_TRUE(e.message().contains(files.path("dir.xsd")));
    }
}

TEST(SchemaSafety, SelfReferringTypesAreWalkedOneLevelAtATime) {
    SchemaFiles files;
    // Written out in full this schema has no end: a Node holds a child of type Node and a
    // reference to Tree, which is a Node as well. The model can only deal with it by resolving a
    // level when that level is asked for.
    auto schema = Schema::load(files.write("r.xsd", SchemaFiles::xsd(R"(
      <xs:element name="Tree" type="Node"/>
      <xs:complexType name="Node"><xs:sequence>
        <xs:element name="value"/>
        <xs:element name="child" type="Node" minOccurs="0" maxOccurs="unbounded"/>
        <xs:element ref="Tree" minOccurs="0"/>
      </xs:sequence></xs:complexType>)")));
    Element e = schema->envelopeElement();
    for (int depth = 0; depth < 50; ++depth) {
        const auto children = e.childElements();
        // The three are value, child and the reference to Tree, the same at each depth. A model
        // that unfolded further than one level would return more or never return.
        ASSERT_EQ(children.size(), 3u);
        EXPECT_EQ(children[2].name(), "Tree");
        // Holds at depth 0, where e is Tree itself, and below, where e is a child: both are
        // declared with type Node. The reference has to take its name and type from the global
        // element it points to.
        EXPECT_EQ(children[2].dataType(), e.dataType());
        // Goes down through child, the member that repeats its parent's type, so the next round
        // meets the same three elements again.
        e = children[1];
    }
    EXPECT_EQ(e.dataTypeName(), "Node");
}

TEST(SchemaSafety, RefOnAGlobalElementIsNotFollowed) {
    // Global declarations may not carry ref; following it could loop A -> B -> A.
    SchemaFiles files;
    // Both elements carry a ref to the other, so following either one would come back to where it
    // started. A also has a type of its own, which shows that the rest of a declaration still
    // counts when its ref is ignored.
    auto schema = Schema::load(files.write("g.xsd", SchemaFiles::xsd(R"(
      <xs:element name="A" ref="B" type="xs:int"/>
      <xs:element name="B" ref="A"/>)")));
    const auto globals = schema->globalElements();
    ASSERT_EQ(globals.size(), 2u);
    EXPECT_EQ(globals[0].name(), "A");
    // The local name, without the prefix that the schema wrote in xs:int.
    EXPECT_EQ(globals[0].dataTypeName(), "int");
    // B names A in its ref, yet reports no referenced element, because the attribute has no effect
    // on a global declaration.
    EXPECT_TRUE(globals[1].referencedElement().isNull());
}

TEST(SchemaSafety, IncludeAndImportCyclesEnd) {
    SchemaFiles files;
    // Holds the loops in one place: a.xsd includes itself, includes b.xsd, which includes a.xsd
    // again, and imports c.xsd, which imports both a.xsd and itself. The "./" spelling makes sure
    // a path is not compared merely as it was written.
    const QString a = files.write("a.xsd", SchemaFiles::xsd(R"(
      <xs:include schemaLocation="a.xsd"/><xs:include schemaLocation="./b.xsd"/>
      <xs:import namespace="urn:c" schemaLocation="c.xsd"/>
      <xs:element name="A"/>)"));
    files.write("b.xsd", SchemaFiles::xsd(R"(<xs:include schemaLocation="a.xsd"/><xs:element name="B"/>)"));
    files.write("c.xsd",
                SchemaFiles::xsd(R"(<xs:import schemaLocation="a.xsd"/><xs:import schemaLocation="c.xsd"/>
      <xs:element name="C"/>)",
                                 R"(targetNamespace="urn:c")"));
    // Loaded last, because the includes and imports are looked for on disk and b.xsd and c.xsd
    // must already be there.
    auto schema = Schema::load(a);
    // A and B count once each, although a.xsd is reached by several ways. C belongs to the
    // imported namespace urn:c and is not listed among them.
    ASSERT_EQ(schema->globalElements().size(), 2u);
    // B comes second although its include stands above A in the file.
    EXPECT_EQ(schema->globalElements()[1].name(), "B");
}

TEST(SchemaSafety, DeeplyNestedContentStopsWithAnError) {
    SchemaFiles files;
    QByteArray open, close;
    // Deeper than the model walks, still within the nesting the XML layer reads.
    for (int i = 0; i < 250; ++i) {
        open += "<xs:sequence>";
        close += "</xs:sequence>";
    }
    const QString path = files.write("deep.xsd", envelopeWith(open + "<xs:element name='x'/>" + close));
    // Stands outside the try block on purpose: loading has to succeed, and an error at this point
    // fails the test.
    auto schema = Schema::load(path);
    try {
        // The limit of the model is reached here, while it descends through the nested sequences
        // looking for child elements.
        schema->envelopeElement().childElements();
        FAIL();
    } catch (const SchemaError& e) {
        EXPECT_TRUE(e.message().contains("nested more than")) << e.message().toStdString();
    }
}

TEST(SchemaSafety, DocumentNestedBeyondTheParserLimitIsRefused) {
    SchemaFiles files;
    // A run of opening brackets is no well-formed XML. It has to come back as a SchemaError in
    // spite of its length, and not as a crash or a hang.
    const QString path = files.write("deeper.xsd", SchemaFiles::xsd(QByteArray(100000, '<')));
    EXPECT_THROW(Schema::load(path), SchemaError);
    QByteArray nested;
    // These tags are opened and never closed, so the parser meets far more than 256 levels before
    // it reaches the end. The type of the exception is all that is checked, since more than one
    // fault applies.
    for (int i = 0; i < 20000; ++i)
        nested += "<a>";
    EXPECT_THROW(Schema::load(files.write("nested.xsd", SchemaFiles::xsd(nested))), SchemaError);
}

TEST(SchemaSafety, GroupsThatMultiplyStopAtTheElementLimit) {
    // Each group holds the next one twice: 2^30 declarations if expanded blindly.
    SchemaFiles files;
    QByteArray groups;
    // G29 yields 2 leaves, G28 yields 4, and so on up to G0 with 2^30 = 1073741824, all from 31
    // short definitions. No group leads back to itself, so a check for cycles does not help; the
    // number of elements collected has to be limited.
    for (int i = 0; i < 30; ++i)
        groups +=
            QStringLiteral("<xs:group name='G%1'><xs:sequence><xs:group ref='G%2'/><xs:group ref='G%2'/>"
                           "</xs:sequence></xs:group>")
                .arg(i)
                .arg(i + 1)
                .toUtf8();
    // Closes the chain with a real element, so that the error cannot come from an undefined G30.
    groups += "<xs:group name='G30'><xs:sequence><xs:element name='leaf'/></xs:sequence></xs:group>";
    const QString path = files.write("many.xsd", envelopeWith("<xs:group ref='G0'/>", groups));
    try {
        Schema::load(path)->envelopeElement().childElements();
        FAIL();
    } catch (const SchemaError& e) {
        // The words are those of the limit on elements, which tells this failure from a cycle or a
        // nesting error.
        EXPECT_TRUE(e.message().contains("child elements")) << e.message().toStdString();
    }
}

TEST(SchemaSafety, GroupUsedTwiceSideBySideIsNoCycle) {
    SchemaFiles files;
    // A check that remembered each group it had ever seen would report a cycle here. Only a group
    // met again while it is still being expanded refers to itself; the first use of G is finished
    // when the second begins.
    const QString path = files.write("twice.xsd", envelopeWith("<xs:group ref='G'/><xs:group ref='G'/>",
                                                               "<xs:group name='G'><xs:sequence><xs:element "
                                                               "name='g'/></xs:sequence></xs:group>"));
    // Both uses count, so the element g appears twice and is not merged into one.
    EXPECT_EQ(Schema::load(path)->envelopeElement().childElements().size(), 2u);
}

} // namespace
