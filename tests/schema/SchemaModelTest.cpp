// The questions the schema model answers for each declaration, with includes, imports and prefixes.
#include "platform/schema/SchemaModel.h"
#include "platform/schema/ElementDocumentation.h"
#include "schema/SchemaFiles.h"

#include <gtest/gtest.h>

using qev::schema::Element;
using qev::schema::Schema;
using qev::schema::SchemaError;
using qev::schema::Type;
using qev::test::SchemaFiles;

namespace {

// toStdString gives UTF-8, which is what gtest prints in a failure message.
std::string s(const QString& q) {
    return q.toStdString();
}

// Takes the first child whose name matches exactly, so "Date" and "date" in the order schema are
// two different children. A missing name is reported as a non-fatal failure and a default Element
// is returned, so the calling test runs on and its later checks may fail as a consequence.
Element childNamed(const Element& parent, const QString& name) {
    for (const Element& c : parent.childElements())
        if (c.name() == name)
            return c;
    ADD_FAILURE() << "no child " << s(name) << " below " << s(parent.name());
    return {};
}

// Keeps the order of the elements, so that comparing the result with a QStringList checks order as
// well as content.
QStringList names(const std::vector<Element>& elements) {
    QStringList out;
    for (const Element& e : elements)
        out << e.name();
    return out;
}

// Shared by three tests, which depend on its order. "Requests" comes first and is therefore the
// envelope element, and "Documented" is the second global element, which the ref test reads as
// globalElements().at(1). The fields of OrderType stand in the same order as the rows of the table
// in the first test, and their number, 18, is checked again in the last test. A field added here
// needs a row there and a new count.
const QByteArray kOrderSchema = SchemaFiles::xsd(R"(
  <xs:element name="Requests">
    <xs:complexType><xs:sequence>
      <xs:element name="Order" type="OrderType"/>
    </xs:sequence></xs:complexType>
  </xs:element>
  <xs:element name="Documented" type="xs:string">
    <xs:annotation><xs:documentation>Documented element</xs:documentation></xs:annotation>
  </xs:element>
  <xs:complexType name="OrderType">
    <xs:sequence>
      <xs:element name="Plain" type="xs:string"/>
      <xs:element name="Date" type="xs:date" minOccurs="0"/>
      <xs:element name="Kind" type="KindType" minOccurs="0" maxOccurs="unbounded"/>
      <xs:element name="Count" type="xs:int" maxOccurs="5"/>
      <xs:element name="Upper" maxOccurs="UNBOUNDED"/>
      <xs:element name="date">
        <xs:complexType><xs:sequence><xs:element name="x"/><xs:element name="y"/></xs:sequence></xs:complexType>
      </xs:element>
      <xs:element name="Inline">
        <xs:annotation><xs:documentation>own text</xs:documentation></xs:annotation>
        <xs:simpleType><xs:restriction base="xs:string">
          <xs:enumeration value="a"/><xs:enumeration value="b"/>
        </xs:restriction></xs:simpleType>
      </xs:element>
      <xs:element ref="Documented" minOccurs="0"/>
      <xs:element ref="Missing"/>
      <xs:element name="Restricted" type="DateRestriction" minOccurs="2"/>
      <xs:element name="Money" type="MoneyType"/>
      <xs:element name="Ext" type="ExtType"/>
      <xs:element name="Listed" type="ListType"/>
      <xs:choice maxOccurs="unbounded"><xs:element name="InChoice" type="xs:string"/></xs:choice>
      <xs:sequence maxOccurs="1"><xs:element name="InSequence" type="xs:string"/></xs:sequence>
      <xs:group ref="Single"/>
      <xs:group ref="Multi" maxOccurs="3"/>
      <xs:all><xs:element name="InAll" type="xs:boolean" maxOccurs="0"/></xs:all>
    </xs:sequence>
  </xs:complexType>
  <xs:simpleType name="KindType">
    <xs:restriction base="xs:string"><xs:enumeration value="X"/><xs:enumeration value="Y"/></xs:restriction>
  </xs:simpleType>
  <xs:simpleType name="DateRestriction"><xs:restriction base="xs:date"/></xs:simpleType>
  <xs:simpleType name="ListType"><xs:list itemType="xs:int"/></xs:simpleType>
  <xs:complexType name="MoneyType">
    <xs:simpleContent><xs:extension base="xs:decimal"><xs:attribute name="currency"/></xs:extension></xs:simpleContent>
  </xs:complexType>
  <xs:complexType name="BaseType"><xs:sequence><xs:element name="b1"/></xs:sequence></xs:complexType>
  <xs:complexType name="ExtType">
    <xs:complexContent><xs:extension base="BaseType">
      <xs:sequence><xs:element name="e1"/></xs:sequence>
    </xs:extension></xs:complexContent>
  </xs:complexType>
  <xs:group name="Single"><xs:sequence><xs:element name="FromGroup" type="xs:string"/></xs:sequence></xs:group>
  <xs:group name="Multi"><xs:choice><xs:element name="FromMulti" type="xs:string"/></xs:choice></xs:group>
)");

// One expected row for a child of "Order": the answers the model has to give for that field,
// whether they come from its own attributes, its type or the particle around it.
struct FieldCase {
    const char* name;
    Type::Kind kind;
    const char* typeName;
    // True when the type restricts or extends a base that the model can follow. MoneyType extends
    // xs:decimal and counts as derived, whereas ListType, which has a list and no base, does not.
    bool derived;
    QStringList enumerations;
    int minOccurs;
    // Kept as text, because the model hands back what the schema says: "5", "unbounded" and even
    // "UNBOUNDED" come out as written.
    const char* maxOccurs;
    // Not deducible from maxOccurs alone. "InChoice" has "1" of its own but stands in a choice
    // with maxOccurs="unbounded", so it repeats.
    bool repeating;
    QStringList children;
};

// Loads one schema that holds every kind of field in the table, then puts the same questions to
// each field. The path goes from the envelope to its child "Order" and on to the fields of
// OrderType, which is a named type found through the type attribute.
TEST(SchemaModel, AnswersEveryQuestionForEachKindOfDeclaration) {
    SchemaFiles files;
    auto schema = Schema::load(files.write("OrderRequest.xsd", kOrderSchema));
    const Element envelope = schema->envelopeElement();
    EXPECT_EQ(envelope.name(), "Requests");
    const Element order = childNamed(envelope, "Order");
    EXPECT_EQ(order.dataTypeName(), "OrderType");

    using K = Type::Kind;
    // Rows worth knowing: "Upper" does not repeat, since only the lower-case spelling counts as
    // unbounded. "Upper" and the unresolved "Missing" have no type to go by and answer as a
    // built-in string. An inline type takes the name of its element, so "date" is a complex type
    // called "date" and must not be mistaken for xs:date. "InAll" keeps its maxOccurs of "0" and
    // its default minOccurs of 1.
    const std::vector<FieldCase> table = {
        {"Plain", K::BuiltIn, "string", false, {}, 1, "1", false, {}},
        {"Date", K::BuiltIn, "date", false, {}, 0, "1", false, {}},
        {"Kind", K::Simple, "KindType", true, {"X", "Y"}, 0, "unbounded", true, {}},
        {"Count", K::BuiltIn, "int", false, {}, 1, "5", true, {}},
        {"Upper", K::BuiltIn, "string", false, {}, 1, "UNBOUNDED", false, {}},
        {"date", K::Complex, "date", false, {}, 1, "1", false, {"x", "y"}},
        {"Inline", K::Simple, "Inline", true, {"a", "b"}, 1, "1", false, {}},
        {"Documented", K::BuiltIn, "string", false, {}, 0, "1", false, {}},
        {"Missing", K::BuiltIn, "string", false, {}, 1, "1", false, {}},
        {"Restricted", K::Simple, "DateRestriction", true, {}, 2, "1", false, {}},
        {"Money", K::Complex, "MoneyType", true, {}, 1, "1", false, {}},
        {"Ext", K::Complex, "ExtType", true, {}, 1, "1", false, {"b1", "e1"}},
        {"Listed", K::Simple, "ListType", false, {}, 1, "1", false, {}},
        {"InChoice", K::BuiltIn, "string", false, {}, 1, "1", true, {}},
        {"InSequence", K::BuiltIn, "string", false, {}, 1, "1", false, {}},
        {"FromGroup", K::BuiltIn, "string", false, {}, 1, "1", false, {}},
        {"FromMulti", K::BuiltIn, "string", false, {}, 1, "1", true, {}},
        {"InAll", K::BuiltIn, "boolean", false, {}, 1, "0", false, {}},
    };
    // Nested choices, sequences, groups and the all particle are flattened into one list in
    // document order. A group ref is replaced by the elements of the group, so "FromGroup" and
    // "FromMulti" appear as if they were declared in place.
    const std::vector<Element> fields = order.childElements();
    // Must be fatal: the loop indexes both lists by the same i and would read past the end of
    // fields if that list were shorter.
    ASSERT_EQ(fields.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const FieldCase& c = table[i];
        const Element& f = fields[i];
        // The checks below are the same for every row, so without the trace a failure would not
        // tell which field it belongs to.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.name(), c.name);
        EXPECT_EQ(f.dataType().kind(), c.kind);
        EXPECT_EQ(f.dataTypeName(), c.typeName);
        EXPECT_EQ(f.isDerived(), c.derived);
        EXPECT_EQ(f.enumerationValues(), c.enumerations);
        EXPECT_EQ(f.minOccurs(), c.minOccurs);
        // Only a minOccurs of 0 makes a field optional, so "Date" is optional while "Restricted",
        // with 2, is not.
        EXPECT_EQ(f.isOptional(), c.minOccurs == 0);
        EXPECT_EQ(f.maxOccurs(), c.maxOccurs);
        // Own count or surrounding particle, either is enough: "Count" repeats through its own
        // maxOccurs of 5, and "FromMulti" through the 3 on the group ref. A particle with
        // maxOccurs="1", as around "InSequence", adds nothing.
        EXPECT_EQ(f.isRepeating(), c.repeating);
        // For an extended type the children of the base come first, so "Ext" gives b1 from
        // BaseType and then e1. Fields of built-in and simple types have none.
        EXPECT_EQ(names(f.childElements()), c.children);
    }
}

// Expected answers about a field's type: the values it lists itself, the values that apply once
// its bases are followed, and the built-in type at the end of the chain.
struct ValueCase {
    const char* name;
    bool derived;
    QStringList own;
    // Differs from own when the type lists nothing itself but a base does. Empty means that no
    // list of values restricts the field.
    QStringList inEffect;
    // An empty string stands for a type without a built-in base that the model can name.
    const char* builtInBase;
};

// The longest chain is "Chain": Chain2 restricts Chain1, which restricts PatternedColour, which
// restricts Colour, which restricts xs:string. None but Colour lists values, so the field has no
// own values, has red and green in effect, and ends at "string".
TEST(SchemaModel, ValuesInEffectAndBuiltInBaseFollowTheChainOfBases) {
    SchemaFiles files;
    // The import gives no schemaLocation, so nothing is loaded for urn:elsewhere and f:Code stays
    // unresolved. That is the state the two "Unresolved" fields need.
    auto schema = Schema::load(files.write("v.xsd", SchemaFiles::xsd(R"(
      <xs:import namespace="urn:elsewhere"/>
      <xs:element name="E"><xs:complexType><xs:sequence>
        <xs:element name="Own" type="Colour"/>
        <xs:element name="Pattern" type="PatternedColour"/>
        <xs:element name="Chain" type="Chain2"/>
        <xs:element name="ToDate" type="LaterDay"/>
        <xs:element name="Union" type="Both"/>
        <xs:element name="FreeUnion" type="ColourOrInt"/>
        <xs:element name="Unresolved" type="Foreign"/>
        <xs:element name="UnresolvedEnumerated" type="ForeignEnumerated"/>
        <xs:element name="Newer" type="Stamp"/>
        <xs:element name="SimpleContent" type="Money"/>
        <xs:element name="InlineBase"><xs:simpleType><xs:restriction><xs:simpleType>
          <xs:restriction base="xs:int"><xs:enumeration value="1"/></xs:restriction></xs:simpleType>
          </xs:restriction></xs:simpleType></xs:element>
        <xs:element name="Plain" type="xs:date"/>
      </xs:sequence></xs:complexType></xs:element>
      <xs:simpleType name="Colour"><xs:restriction base="xs:string">
        <xs:enumeration value="red"/><xs:enumeration value="green"/></xs:restriction></xs:simpleType>
      <xs:simpleType name="PatternedColour"><xs:restriction base="Colour"><xs:pattern value="r.*"/>
        </xs:restriction></xs:simpleType>
      <xs:simpleType name="Chain1"><xs:restriction base="PatternedColour"/></xs:simpleType>
      <xs:simpleType name="Chain2"><xs:restriction base="Chain1"/></xs:simpleType>
      <xs:simpleType name="Day"><xs:restriction base="xs:date"/></xs:simpleType>
      <xs:simpleType name="LaterDay"><xs:restriction base="Day"/></xs:simpleType>
      <xs:simpleType name="Size"><xs:restriction base="xs:token"><xs:enumeration value="S"/>
        <xs:enumeration value="red"/></xs:restriction></xs:simpleType>
      <xs:simpleType name="Both"><xs:union memberTypes="Colour Size"/></xs:simpleType>
      <xs:simpleType name="ColourOrInt"><xs:union memberTypes="Colour xs:int"/></xs:simpleType>
      <xs:simpleType name="Foreign" xmlns:f="urn:elsewhere"><xs:restriction base="f:Code"/></xs:simpleType>
      <xs:simpleType name="ForeignEnumerated" xmlns:f="urn:elsewhere"><xs:restriction base="f:Code">
        <xs:enumeration value="x"/></xs:restriction></xs:simpleType>
      <xs:simpleType name="Stamp"><xs:restriction base="xs:dateTimeStamp"/></xs:simpleType>
      <xs:complexType name="Money"><xs:simpleContent><xs:extension base="PatternedColour">
        <xs:attribute name="a"/></xs:extension></xs:simpleContent></xs:complexType>)")));
    // A union joins the lists of its members and drops repeats: Colour gives red and green, Size
    // gives S and red, and the result is red, green, S. "FreeUnion" has xs:int as a member, which
    // lists nothing, so the union as a whole has no closed list of values. An unresolved base
    // leaves a type underived but keeps its own values. "InlineBase" takes its value from the
    // nested type, yet counts as underived and names no base. "Plain" is itself built in, which is
    // not the same as having a built-in base.
    const std::vector<ValueCase> table = {
        {"Own", true, {"red", "green"}, {"red", "green"}, "string"},
        {"Pattern", true, {}, {"red", "green"}, "string"},
        {"Chain", true, {}, {"red", "green"}, "string"},
        {"ToDate", true, {}, {}, "date"},
        {"Union", false, {}, {"red", "green", "S"}, ""},
        {"FreeUnion", false, {}, {}, ""},
        {"Unresolved", false, {}, {}, ""},
        {"UnresolvedEnumerated", false, {"x"}, {"x"}, ""},
        {"Newer", false, {}, {}, ""},
        {"SimpleContent", true, {}, {"red", "green"}, "string"},
        {"InlineBase", false, {}, {"1"}, ""},
        {"Plain", false, {}, {}, ""},
    };
    const std::vector<Element> fields = schema->envelopeElement().childElements();
    // The loop pairs fields and rows by position, so a different count has to end the test here.
    ASSERT_EQ(fields.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const ValueCase& c = table[i];
        const Type type = fields[i].dataType();
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fields[i].name(), c.name);
        EXPECT_EQ(type.isDerived(), c.derived);
        // Own values never include inherited ones: "Pattern" gives an empty list here and red,
        // green in the next check.
        EXPECT_EQ(type.enumerationValues(), c.own);
        EXPECT_EQ(type.enumerationValuesInEffect(), c.inEffect);
        // QString compares a null and an empty string as equal, so this check accepts either for
        // the rows that expect no base.
        EXPECT_EQ(type.builtInBaseName(), QString::fromLatin1(c.builtInBase));
    }
}

// Uses two refs of the order schema, one whose target exists and one whose target does not, and an
// inline declaration for contrast.
TEST(SchemaModel, RefTakesNameTypeAndDocumentationFromTheReferencedElement) {
    SchemaFiles files;
    auto schema = Schema::load(files.write("a.xsd", kOrderSchema));
    const Element order = childNamed(schema->envelopeElement(), "Order");

    // The declaration has only a ref attribute, so finding it under this name already shows that
    // the name comes from the ref.
    const Element byRef = childNamed(order, "Documented");
    EXPECT_TRUE(byRef.hasRef());
    ASSERT_FALSE(byRef.referencedElement().isNull());
    // Two handles to the same declaration compare equal, although one was reached through the ref
    // and the other through the list of global elements.
    EXPECT_EQ(byRef.referencedElement(), schema->globalElements().at(1));
    EXPECT_EQ(qev::schema::elementDocumentation(byRef), "Documented element");
    // The declaration by ref carries no annotation of its own.
    EXPECT_EQ(byRef.documentationText(), "");

    // A ref without a target still gives the text of its ref attribute as its name, which is why
    // the lookup by "Missing" succeeds.
    const Element unresolved = childNamed(order, "Missing");
    EXPECT_TRUE(unresolved.hasRef());
    // hasRef and referencedElement answer different questions: the first looks at the attribute,
    // the second at whether a target was found. Code that follows a ref has to check the second
    // for null.
    EXPECT_TRUE(unresolved.referencedElement().isNull());
    EXPECT_EQ(qev::schema::elementDocumentation(unresolved), "");

    // An inline declaration's own annotation is its documentation text but never shown.
    const Element inlineDoc = childNamed(order, "Inline");
    EXPECT_FALSE(inlineDoc.hasRef());
    EXPECT_EQ(inlineDoc.documentationText(), "own text");
    EXPECT_EQ(qev::schema::elementDocumentation(inlineDoc), "");
}

// The schema mixes type declarations between the elements, and puts one before the first element,
// to show that they affect neither the order nor the choice of the envelope.
TEST(SchemaModel, GlobalElementsInDocumentOrderAndRepeatingSequenceOfTheHoldingType) {
    SchemaFiles files;
    auto schema = Schema::load(files.write("g.xsd", SchemaFiles::xsd(R"(
      <xs:complexType name="Rows"><xs:sequence maxOccurs="unbounded">
        <xs:element name="Row"/><xs:sequence><xs:element name="Deeper"/></xs:sequence>
      </xs:sequence></xs:complexType>
      <xs:element name="First" type="Rows"/>
      <xs:simpleType name="Unused"><xs:restriction base="xs:string"/></xs:simpleType>
      <xs:element name="Second"/>
      <xs:element name="Third" type="xs:token"/>)")));
    EXPECT_EQ(names(schema->globalElements()), (QStringList{"First", "Second", "Third"}));
    // The envelope is the first global element, not the first declaration: the type "Rows"
    // precedes it in the document.
    EXPECT_EQ(schema->envelopeElement().name(), "First");
    const auto rows = schema->envelopeElement().childElements();
    // "Row" and "Deeper" become siblings, because the inner sequence is flattened into the outer
    // one.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].isRepeating());
    // The sequence directly around "Deeper" has no maxOccurs. The repetition comes from the outer
    // sequence, so the model has to look at the enclosing particles beyond the nearest one.
    EXPECT_TRUE(rows[1].isRepeating());
    // Global elements themselves stand in no particle.
    EXPECT_FALSE(schema->envelopeElement().isRepeating());
}

// The built-in types are recognised by namespace, whatever prefix (or none) the schema binds.
class BuiltInPrefix : public testing::TestWithParam<const char*> {};

// The parameter is a complete schema document, since SchemaFiles::xsd would fix the prefix to xs.
// Each document declares one element "E" with a single child "D" of the built-in date type.
TEST_P(BuiltInPrefix, DateIsTheBuiltInDate) {
    SchemaFiles files;
    const QByteArray text = GetParam();
    auto schema = Schema::load(files.write("p.xsd", text));
    // at() throws when there are no children, which gtest reports as a failure of this case
    // instead of reading an element that is not there.
    const Element field = schema->envelopeElement().childElements().at(0);
    EXPECT_TRUE(field.dataType().isBuiltIn());
    EXPECT_EQ(field.dataTypeName(), "date");
    EXPECT_FALSE(field.isDerived());
}

// The four documents bind the XML Schema namespace in turn to the prefix xsd, to no prefix, to two
// prefixes at once with the type using the second, and to a prefix declared only on the element
// that uses it. The last one needs the lookup to start at the element itself, not at the root.
INSTANTIATE_TEST_SUITE_P(
    Prefixes, BuiltInPrefix,
    testing::Values(
        R"(<xsd:schema xmlns:xsd="http://www.w3.org/2001/XMLSchema"><xsd:element name="E"><xsd:complexType>
           <xsd:sequence><xsd:element name="D" type="xsd:date"/></xsd:sequence></xsd:complexType></xsd:element>
           </xsd:schema>)",
        R"(<schema xmlns="http://www.w3.org/2001/XMLSchema"><element name="E"><complexType>
           <sequence><element name="D" type="date"/></sequence></complexType></element></schema>)",
        R"(<q:schema xmlns:q="http://www.w3.org/2001/XMLSchema" xmlns:w="http://www.w3.org/2001/XMLSchema">
           <q:element name="E"><q:complexType><q:sequence><q:element name="D" type="w:date"/></q:sequence>
           </q:complexType></q:element></q:schema>)",
        R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema"><xs:element name="E"><xs:complexType>
           <xs:sequence><xs:element name="D" xmlns:local="http://www.w3.org/2001/XMLSchema" type="local:date"/>
           </xs:sequence></xs:complexType></xs:element></xs:schema>)"));

// The counterpart of the prefix cases: here the local name "date" matches the built-in type, but t
// is bound to urn:t, where the schema declares its own simple type of that name.
TEST(SchemaModel, TypeInAnotherNamespaceIsNotTheBuiltInOne) {
    SchemaFiles files;
    auto schema =
        Schema::load(files.write("n.xsd", SchemaFiles::xsd(R"(
      <xs:element name="E"><xs:complexType><xs:sequence>
        <xs:element name="D" type="t:date"/>
      </xs:sequence></xs:complexType></xs:element>
      <xs:simpleType name="date"><xs:restriction base="xs:string"><xs:enumeration value="v"/></xs:restriction>
      </xs:simpleType>)",
                                                           R"(targetNamespace="urn:t" xmlns:t="urn:t")")));
    const Element field = schema->envelopeElement().childElements().at(0);
    // The kind is what tells the two apart, because the type name is "date" in either case.
    EXPECT_TRUE(field.dataType().isSimple());
    EXPECT_EQ(field.dataTypeName(), "date");
    EXPECT_TRUE(field.isDerived());
    EXPECT_EQ(field.enumerationValues(), QStringList{"v"});
}

// In XML Schema, simple and complex types share one set of names, so this document is not a valid
// schema. The model loads it all the same, and the test pins which type wins. The simple type is
// declared first, so the result cannot come from document order.
TEST(SchemaModel, ComplexTypesAreFoundBeforeSimpleTypesOfTheSameName) {
    SchemaFiles files;
    auto schema = Schema::load(files.write("c.xsd", SchemaFiles::xsd(R"(
      <xs:element name="E" type="Same"/>
      <xs:simpleType name="Same"><xs:restriction base="xs:string"/></xs:simpleType>
      <xs:complexType name="Same"><xs:sequence><xs:element name="c"/></xs:sequence></xs:complexType>)")));
    EXPECT_TRUE(schema->envelopeElement().dataType().isComplex());
    EXPECT_EQ(names(schema->envelopeElement().childElements()), QStringList{"c"});
}

// Three files that refer to each other: main.xsd includes parts/inc.xsd and imports
// parts/other.xsd, and both point back to it. Loading has to end despite the cycle, and each
// relative location counts from the folder of the file that states it.
TEST(SchemaModel, IncludeAndImportResolveRelativeToTheIncludingFile) {
    SchemaFiles files;
    const QString main = files.write(
        "Requests/main.xsd",
        SchemaFiles::xsd(
            R"(
      <xs:include schemaLocation="parts/inc.xsd"/>
      <xs:import namespace="urn:other" schemaLocation="parts/other.xsd"/>
      <xs:import namespace="urn:remote" schemaLocation="http://127.0.0.1:9/remote.xsd"/>
      <xs:import namespace="urn:nowhere"/>
      <xs:element name="Env"><xs:complexType><xs:sequence>
        <xs:element ref="m:IncEl"/>
        <xs:element ref="o:OtherEl" maxOccurs="unbounded"/>
        <xs:element name="F" type="o:OtherType"/>
        <xs:element ref="r:Remote"/>
      </xs:sequence></xs:complexType></xs:element>)",
            R"(targetNamespace="urn:main" xmlns:m="urn:main" xmlns:o="urn:other" xmlns:r="urn:remote")"));
    // The included file has no target namespace of its own and includes the main file back.
    files.write("Requests/parts/inc.xsd", SchemaFiles::xsd(R"(
      <xs:include schemaLocation="../main.xsd"/>
      <xs:element name="IncEl" type="IncType">
        <xs:annotation><xs:documentation>from the include</xs:documentation></xs:annotation>
      </xs:element>
      <xs:complexType name="IncType"><xs:sequence><xs:element name="i1"/></xs:sequence></xs:complexType>)"));
    // Besides pointing back to the main file, this one imports itself, the shortest cycle there
    // can be.
    files.write("Requests/parts/other.xsd", SchemaFiles::xsd(R"(
      <xs:import namespace="urn:main" schemaLocation="../main.xsd"/>
      <xs:import namespace="urn:other" schemaLocation="other.xsd"/>
      <xs:element name="OtherEl" type="xs:date">
        <xs:annotation><xs:documentation>from the import</xs:documentation></xs:annotation>
      </xs:element>
      <xs:simpleType name="OtherType"><xs:restriction base="xs:string">
        <xs:enumeration value="o1"/></xs:restriction></xs:simpleType>)",
                                                             R"(targetNamespace="urn:other")"));

    // The load comes after all three files are written, since it is the step that follows the
    // include and the imports.
    auto schema = Schema::load(main);
    // Only the schema's own namespace counts: the main file's elements, then the include's.
    EXPECT_EQ(names(schema->globalElements()), (QStringList{"Env", "IncEl"}));
    const auto fields = schema->envelopeElement().childElements();
    ASSERT_EQ(fields.size(), 4u);

    // Found as m:IncEl although its file declares no target namespace: an included file of that
    // kind takes on the namespace of the file that includes it, here urn:main. The same holds for
    // IncType, which the included file names without a prefix.
    EXPECT_EQ(fields[0].name(), "IncEl");
    EXPECT_EQ(qev::schema::elementDocumentation(fields[0]), "from the include");
    EXPECT_EQ(fields[0].dataTypeName(), "IncType");
    EXPECT_EQ(names(fields[0].childElements()), QStringList{"i1"});
    // The referenced element knows the file that declares it, which is not the file that holds the
    // ref. Only the end of the path is compared, because the temporary folder has a different name
    // on each run.
    EXPECT_TRUE(fields[0].referencedElement().fileName().endsWith("parts/inc.xsd"));

    // Reachable through its ref, even though elements of an imported namespace are left out of
    // globalElements.
    EXPECT_EQ(fields[1].name(), "OtherEl");
    EXPECT_EQ(qev::schema::elementDocumentation(fields[1]), "from the import");
    EXPECT_EQ(fields[1].dataTypeName(), "date");
    // The maxOccurs stands on the ref, not on the declaration of OtherEl. Name, type and
    // documentation come from the target, the counts from the place of use.
    EXPECT_TRUE(fields[1].isRepeating());

    // A type attribute is resolved across the import in the same way as a ref.
    EXPECT_EQ(fields[2].dataTypeName(), "OtherType");
    EXPECT_EQ(fields[2].enumerationValues(), QStringList{"o1"});

    // Never fetched over the network: the ref stays unresolved and keeps its text.
    EXPECT_EQ(fields[3].name(), "r:Remote");
    EXPECT_TRUE(fields[3].referencedElement().isNull());
}

// Both namespaces declare an element "Item", told apart only by documentation. Matching on the
// name alone would give the same text for both refs.
TEST(SchemaModel, RefMatchesNamespaceNotJustName) {
    SchemaFiles files;
    const QString main =
        files.write("ns.xsd", SchemaFiles::xsd(R"(
      <xs:import namespace="urn:b" schemaLocation="b.xsd"/>
      <xs:element name="Env"><xs:complexType><xs:sequence>
        <xs:element ref="b:Item"/><xs:element ref="a:Item"/>
      </xs:sequence></xs:complexType></xs:element>
      <xs:element name="Item"><xs:annotation><xs:documentation>a</xs:documentation></xs:annotation></xs:element>)",
                                               R"(targetNamespace="urn:a" xmlns:a="urn:a" xmlns:b="urn:b")"));
    files.write("b.xsd", SchemaFiles::xsd(
                             R"(<xs:element name="Item"><xs:annotation><xs:documentation>b</xs:documentation>
                                </xs:annotation></xs:element>)",
                             R"(targetNamespace="urn:b")"));
    // The schema pointer is a temporary that is gone after this statement. The checks below work
    // because the Element handles keep the schema alive.
    const auto fields = Schema::load(main)->envelopeElement().childElements();
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(qev::schema::elementDocumentation(fields[0]), "b");
    EXPECT_EQ(qev::schema::elementDocumentation(fields[1]), "a");
}

// Each of the four refs leads to a global element with a different form of annotation, as
// elementDocumentation reads the text from the target of a ref.
TEST(SchemaModel, DocumentationIsTheFirstEntryAndMayBeCData) {
    SchemaFiles files;
    auto schema = Schema::load(files.write("d.xsd", SchemaFiles::xsd(R"(
      <xs:element name="Env"><xs:complexType><xs:sequence>
        <xs:element ref="Two"/><xs:element ref="CData"/><xs:element ref="Empty"/><xs:element ref="NoDoc"/>
      </xs:sequence></xs:complexType></xs:element>
      <xs:element name="Two"><xs:annotation>
        <xs:appinfo>not this</xs:appinfo>
        <xs:documentation>first &amp; only</xs:documentation><xs:documentation>second</xs:documentation>
      </xs:annotation></xs:element>
      <xs:element name="CData"><xs:annotation><xs:documentation><![CDATA[a <b>]]></xs:documentation>
      </xs:annotation></xs:element>
      <xs:element name="Empty"><xs:annotation><xs:documentation/></xs:annotation></xs:element>
      <xs:element name="NoDoc"><xs:annotation><xs:appinfo>x</xs:appinfo></xs:annotation></xs:element>)")));
    const auto fields = schema->envelopeElement().childElements();
    ASSERT_EQ(fields.size(), 4u);
    // The appinfo before it is skipped, the entity is resolved to a plain ampersand, and the
    // second documentation entry is neither added nor preferred.
    EXPECT_EQ(qev::schema::elementDocumentation(fields[0]), "first & only");
    // The markup characters inside the CDATA section are text, so they come through unchanged.
    EXPECT_EQ(qev::schema::elementDocumentation(fields[1]), "a <b>");
    EXPECT_EQ(qev::schema::elementDocumentation(fields[2]), "");
    // An annotation without documentation gives the same empty text as an empty documentation
    // entry; a caller cannot tell the two apart.
    EXPECT_EQ(qev::schema::elementDocumentation(fields[3]), "");
}

// The schema pointer and the envelope handle both end with the inner block, so "field" is then all
// that still refers to the schema. Its queries have to work all the same.
TEST(SchemaModel, ElementHandlesKeepTheirSchemaAlive) {
    SchemaFiles files;
    // Declared outside the block, so that it outlives the schema pointer.
    Element field;
    {
        auto schema = Schema::load(files.write("k.xsd", kOrderSchema));
        field = childNamed(schema->envelopeElement(), "Order");
    }
    // 18 is the number of fields in OrderType. Listing them needs the named type and both groups,
    // so the whole schema has to be alive, not just the one declaration.
    EXPECT_EQ(field.childElements().size(), 18u);
    EXPECT_TRUE(field.fileName().endsWith("k.xsd"));
}

} // namespace
