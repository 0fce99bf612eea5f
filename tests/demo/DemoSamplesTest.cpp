// The demo's sample files: well-formed requests that fit the sample request schema, and a schema
// pair that gives the request tabs every kind of control and the response tables every mark.
#include "DemoServer.h"
#include "XsdValidation.h"
#include "editor/InputKind.h"
#include "platform/schema/ElementDocumentation.h"
#include "platform/schema/SchemaModel.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "platform/schema/ResponseTables.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>

namespace qev::test {
namespace {

using schema::Element;
using xml::XmlDocument;

// Checks the demo's files on disk without running the service. The request samples are validated
// against the request schema, and both schemas are loaded through the client's own schema code.
// The later tests then reduce what that code derives, such as input kinds, captions and response
// tables, to short strings and compare them with fixed lists. A change to a schema therefore
// usually needs a matching change in these lists.
const QString kRequestSchema = QStringLiteral("schemas/DemoRequest.xsd");

// Sorted by name, with the folder put in front of each name. A missing folder or a pattern without
// matches gives an empty list, over which a loop checks nothing, so callers assert the size first.
QStringList filesIn(const QString& folder, const QString& pattern) {
    QStringList paths;
    const QDir dir(demoSourcePath(folder));
    for (const QString& name : dir.entryList({pattern}, QDir::Files, QDir::Name))
        paths << dir.filePath(name);
    return paths;
}

// The response schema of a request schema, by the client's rule applied to the file name only,
// so that the folder the sources lie in cannot matter.
QString responseSchemaOf(const QString& requestPath) {
    const QFileInfo info(requestPath);
    // For example .../schemas/DemoRequest.xsd is cut to DemoRequest.xsd, becomes DemoResponse.xsd,
    // and is put back into .../schemas.
    return info.dir().filePath(schema::responseSchemaPath(info.fileName()));
}

TEST(DemoSampleFiles, RequestsAreWellFormedAndFitTheRequestSchema) {
    const QStringList requests = filesIn(QStringLiteral("requests"), QStringLiteral("*.xml"));
    ASSERT_GE(requests.size(), 2);
    const auto requestSchema = schema::Schema::load(demoSourcePath(kRequestSchema));
    QStringList typeNames;
    // The children of the schema's envelope element are the request types; a sample's single child
    // must bear one of their names.
    for (const Element& type : requestSchema->envelopeElement().childElements())
        typeNames << type.name();

    QSet<QString> typesCovered;
    for (const QString& path : requests) {
        SCOPED_TRACE(path.toStdString());
        const XmlDocument doc = XmlDocument::loadFile(path);
        EXPECT_EQ(xml::localName(doc.root()), requestSchema->envelopeElement().name());
        const auto types = xml::elementChildren(doc.root());
        // Must stop the test here, since front() on an empty vector is undefined.
        ASSERT_EQ(types.size(), 1u);
        EXPECT_TRUE(typeNames.contains(xml::localName(types.front())));
        typesCovered.insert(xml::localName(types.front()));
        // The validator's errors come back as text, empty when the document fits; comparing the
        // text shows the errors themselves when the check fails.
        EXPECT_EQ(xsdValidationErrors(doc, demoSourcePath(kRequestSchema)), QString());
    }
    // The set is as large as the file list only if no two samples share a type: two files for one
    // type would give 1 against 2. A request type without a sample is not reported here.
    EXPECT_EQ(typesCovered.size(), requests.size()) << "one sample per request type";
}

TEST(DemoSampleFiles, SchemasAreXmlSchemas) {
    const QStringList schemas = filesIn(QStringLiteral("schemas"), QStringLiteral("*.xsd"));
    // Exactly the request and response schema; a further .xsd file in the folder fails the test
    // until this number is changed.
    ASSERT_EQ(schemas.size(), 2);
    for (const QString& path : schemas) {
        SCOPED_TRACE(path.toStdString());
        const XmlDocument doc = XmlDocument::loadFile(path);
        EXPECT_EQ(xml::localName(doc.root()), QStringLiteral("schema"));
        EXPECT_EQ(xml::namespaceUri(doc.root()), QStringLiteral("http://www.w3.org/2001/XMLSchema"));
        // Being an XML Schema is not enough: the client's loader must also find an envelope
        // element in it.
        EXPECT_NO_THROW(schema::Schema::load(path)->envelopeElement());
    }
}

TEST(DemoSampleFiles, RequestSchemaGivesTabsWithEveryKindOfControl) {
    const auto requestSchema = schema::Schema::load(demoSourcePath(kRequestSchema));
    const Element envelope = requestSchema->envelopeElement();
    EXPECT_EQ(envelope.name(), QStringLiteral("Requests"));
    const auto types = envelope.childElements();
    ASSERT_EQ(types.size(), 3u);

    // Anchored at both ends, so a single other character fails the name: Order_1 passes, Order-1
    // does not.
    const QRegularExpression identifier(QStringLiteral("^[A-Za-z0-9_]+$"));
    QSet<QString> tabNames;
    QStringList captions;
    QSet<QString> kinds; // kind, plus "required"/"optional" where that changes the control
    int fieldsWithTooltip = 0;
    for (const Element& type : types) {
        EXPECT_TRUE(identifier.match(type.name()).hasMatch()) << type.name().toStdString();
        // Compared in lower case, so two types named Note and note count as a clash.
        EXPECT_FALSE(tabNames.contains(type.name().toLower()));
        tabNames.insert(type.name().toLower());
        captions << schema::elementDocumentation(type);

        // Started anew for each request type: a field name must be unique within its type but may
        // return in another.
        QSet<QString> fieldNames;
        for (const Element& field : type.childElements()) {
            EXPECT_TRUE(identifier.match(field.name()).hasMatch()) << field.name().toStdString();
            EXPECT_FALSE(fieldNames.contains(field.name().toLower())) << field.name().toStdString();
            fieldNames.insert(field.name().toLower());
            if (!schema::elementDocumentation(field).isEmpty())
                ++fieldsWithTooltip;
            // Each branch records one label per kind of control, and the comparison after the
            // loops demands all seven labels. A combo box or date picker is recorded with its
            // optional state, an edit box by whether it takes text.
            switch (editor::inputKindOf(field)) {
            case editor::InputKind::ComboBox:
                // A combo box without values would offer nothing to choose.
                EXPECT_FALSE(field.enumerationValues().isEmpty()) << field.name().toStdString();
                kinds.insert(field.isOptional() ? QStringLiteral("combo optional")
                                                : QStringLiteral("combo required"));
                break;
            case editor::InputKind::Memo:
                kinds.insert(QStringLiteral("memo"));
                break;
            case editor::InputKind::DatePicker:
                kinds.insert(field.isOptional() ? QStringLiteral("date optional")
                                                : QStringLiteral("date required"));
                break;
            case editor::InputKind::EditBox:
                // Every edit box whose type is not string counts as a number here, whatever the
                // type is called.
                kinds.insert(field.dataTypeName() == QLatin1String("string") ? QStringLiteral("edit text")
                                                                             : QStringLiteral("edit number"));
                break;
            }
        }
        EXPECT_FALSE(fieldNames.isEmpty());
    }
    // Sets are compared, so order and frequency do not matter: each label must turn up at least
    // once over all request types together, and no other label may.
    EXPECT_EQ(kinds, (QSet<QString>{"combo required", "combo optional", "memo", "date required",
                                    "date optional", "edit text", "edit number"}));
    // Request types declared by ref are captioned from the referenced element's documentation.
    EXPECT_EQ(captions, (QStringList{"Customer query", "Order status", ""}));
    EXPECT_GE(fieldsWithTooltip, 3);
}

TEST(DemoSampleFiles, ResponseSchemaGivesMasterRepeatingAndNestedTables) {
    const QString responsePath = responseSchemaOf(demoSourcePath(kRequestSchema));
    EXPECT_EQ(QFileInfo(responsePath).fileName(), QStringLiteral("DemoResponse.xsd"));
    const auto responseSchema = schema::Schema::load(responsePath);
    const auto responseTypes = responseSchema->envelopeElement().childElements();
    // One response type for each of the three request types; more are allowed, as the loop below
    // looks up only those it needs.
    ASSERT_GE(responseTypes.size(), 3u);

    // Every response type of a request type has single values, a repeating field with simple
    // children and a structured field with a structured child.
    const auto requestTypes =
        schema::Schema::load(demoSourcePath(kRequestSchema))->envelopeElement().childElements();
    for (const Element& requestType : requestTypes) {
        const QString name = requestType.name() + QStringLiteral("Response");
        SCOPED_TRACE(name.toStdString());
        // Pairs the types by name, not by position: CustomerQuery looks for CustomerQueryResponse
        // wherever it stands in the schema.
        const auto match = std::find_if(responseTypes.begin(), responseTypes.end(),
                                        [&](const Element& e) { return e.name() == name; });
        // Stops before match is dereferenced, which the end iterator does not allow.
        ASSERT_NE(match, responseTypes.end());
        // One field can set at most one of these flags, as their conditions exclude each other, so
        // a type needs at least three different fields to pass.
        bool single = false, repeatingSimple = false, nested = false;
        for (const Element& field : match->childElements()) {
            const auto children = field.childElements();
            if (!field.isRepeating() && children.empty())
                single = true;
            // The test for children is needed because all_of is true for an empty list: a
            // repeating field without children would otherwise count.
            if (field.isRepeating() && !children.empty() &&
                std::all_of(children.begin(), children.end(),
                            [](const Element& c) { return c.childElements().empty(); }))
                repeatingSimple = true;
            // No test for children is needed here, as any_of is false for an empty list.
            if (!field.isRepeating() && std::any_of(children.begin(), children.end(), [](const Element& c) {
                    return !c.childElements().empty();
                }))
                nested = true;
        }
        EXPECT_TRUE(single);
        EXPECT_TRUE(repeatingSimple);
        EXPECT_TRUE(nested);
    }
}

TEST(DemoSampleFiles, ResponseTableDescriptionShowsMasterAndDetailMarks) {
    const auto responseSchema = schema::Schema::load(responseSchemaOf(demoSourcePath(kRequestSchema)));
    XmlDocument working = XmlDocument::create();
    // Writes the table description into the empty working document: response types below the root,
    // their tables below them, and the columns below each table. The rest of the test only reads
    // this tree.
    schema::ResponseTables::describe(*responseSchema, working);

    xmlNodePtr response = nullptr;
    for (xmlNodePtr r : xml::elementChildren(working.root()))
        if (xml::attribute(r, "name") == QLatin1String("CustomerQueryResponse"))
            response = r;
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(xml::attribute(response, "title"),
              QStringLiteral("Customer query answer (CustomerQueryResponse)"));

    // table name [type detail] : column[:master] ...
    QStringList tables;
    // Turns each table into one line of text, so that a single list comparison covers names, marks
    // and order, and a failure shows the whole description.
    for (xmlNodePtr table : xml::elementChildren(response)) {
        QString line = xml::attribute(table, "name");
        // Only tables with a detail attribute get the bracket, so a missing or an extra mark
        // changes the line.
        if (xml::hasAttribute(table, "detail"))
            line += QStringLiteral(" [%1 %2]")
                        .arg(xml::attribute(table, "type"), xml::attribute(table, "detail"));
        line += QStringLiteral(" :");
        for (xmlNodePtr column : xml::elementChildren(table))
            line += u' ' + xml::attribute(column, "name") +
                    (xml::attribute(column, "master") == QLatin1String("true") ? QStringLiteral(":master")
                                                                               : QString());
        tables << line;
    }
    // In the last line FieldCount and RowCount carry the master mark, while From and To come from
    // the detail Period and carry none. Field and Row are tables with neither mark.
    EXPECT_EQ(tables, (QStringList{"mastertable : Status Timestamp RequestType", "Field : Name Value",
                                   "Row : Line Item Quantity Amount",
                                   "Summary [complex Period] : FieldCount:master RowCount:master From To"}));
}

} // namespace
} // namespace qev::test
