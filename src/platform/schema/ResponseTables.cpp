/*
 * Turns a response schema into an XML description of tables and columns and saves it. build
 * derives the schema's path, loads it, has describe fill the working document and writes that to
 * the output folder. describe gives each child of the envelope element a response node: its plain
 * single fields become columns of one master table, while a repeating or structured field gets a
 * table of its own. ColumnCollector fills such a table by walking the types below the field, and
 * complete then settles the marks that the walk left on the columns.
 */
#include "platform/schema/ResponseTables.h"

#include "platform/schema/ElementDocumentation.h"
#include "platform/xml/XmlNode.h"

#include <QDir>
#include <QSaveFile>
#include <vector>

namespace qev::schema {

namespace {

using schema::Element;

// A hostile schema can nest distinct types without end or multiply them; the description stops
// with an error instead of exhausting the stack or memory.
constexpr int kMaxDepth = 256;
constexpr int kMaxElements = 200000;

// One collector serves all fields of a schema, so the element count runs on from table to table,
// while the list of active types is empty again after each field.
class ColumnCollector {
public:
    explicit ColumnCollector(const QString& schemaFile) : schemaFile_(schemaFile) {}

    // Every simple element anywhere below the field becomes a column of its table.
    void collectField(const Element& field, xmlNodePtr table) {
        // The field's own type counts as active from the start, so an element below that has the
        // same type is not walked again.
        activeTypes_.push_back(field.dataType());
        collect(field, false, table, 1);
        activeTypes_.pop_back();
    }

private:
    void collect(const Element& parent, bool nested, xmlNodePtr table, int depth) {
        for (const Element& child : parent.childElements()) {
            // Counts simple and structured elements alike. An element reached along two paths
            // counts twice, which bounds schemas that multiply their types.
            if (++visited_ > kMaxElements)
                throw schema::SchemaError(
                    QStringLiteral("The response schema %1 describes more than %2 elements below its fields.")
                        .arg(schemaFile_)
                        .arg(kMaxElements));
            const std::vector<Element> grandChildren = child.childElements();
            if (!grandChildren.empty()) {
                xml::setAttribute(table, QStringLiteral("type"), QStringLiteral("complex"));
                // On a table, detail holds the name of a structured child; on a column it is the
                // mark "true" for nested. The table is marked complex before descend, so this
                // happens even when the type is already active and adds no columns.
                xml::setAttribute(table, QStringLiteral("detail"), child.name());
                descend(child, table, depth);
                continue;
            }
            xmlNodePtr column = xml::appendElement(table, QStringLiteral("column"), table->doc);
            xml::setAttribute(column, QStringLiteral("name"), child.name());
            xml::setAttribute(column, QStringLiteral("caption"), schema::elementDocumentation(child));
            xml::setAttribute(column, QStringLiteral("type"), child.dataTypeName());
            // A temporary mark: complete reads it to tell nested columns from the field's own and
            // removes it.
            if (nested)
                xml::setAttribute(column, QStringLiteral("detail"), QStringLiteral("true"));
        }
    }

    // A type that is already being walked would repeat its columns without end: the walk stops there.
    void descend(const Element& structured, xmlNodePtr table, int depth) {
        const schema::Type type = structured.dataType();
        for (const schema::Type& active : activeTypes_)
            if (active == type)
                return;
        // The field's children are at depth 1, so elements down to level 256 are collected, and a
        // structured one at that level raises unless its type is already active.
        if (depth >= kMaxDepth)
            throw schema::SchemaError(
                QStringLiteral("%1: the element \"%2\" lies more than %3 levels deep below the "
                               "field \"%4\".")
                    .arg(structured.fileName(), structured.name())
                    .arg(kMaxDepth)
                    .arg(xml::attribute(table, "name")));
        activeTypes_.push_back(type);
        collect(structured, true, table, depth + 1);
        // The list holds just the path from the field to the current element. Two sibling elements
        // of one type are therefore both walked; only a type inside itself stops the walk.
        activeTypes_.pop_back();
    }

    QString schemaFile_;
    std::vector<schema::Type> activeTypes_;
    int visited_ = 0;
};

// In a table with nested structure the field's own columns are the master columns.
void complete(xmlNodePtr table) {
    // Without structured children there is nothing to tell apart, and the columns stay unmarked.
    if (xml::attribute(table, "type") != QLatin1String("complex"))
        return;
    for (xmlNodePtr c = table->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE || !xmlStrEqual(c->name, BAD_CAST "column"))
            continue;
        // The marks change sides here: a nested column loses detail, and an unmarked one gains
        // master. A field with the simple child A and a structured child holding B ends with A as
        // master and B without a mark.
        if (xml::attribute(c, "detail") == QLatin1String("true"))
            xmlUnsetProp(c, BAD_CAST "detail");
        else
            xml::setAttribute(c, QStringLiteral("master"), QStringLiteral("true"));
    }
}

// QSaveFile writes to a temporary file and puts it in place of the target on commit. Leaving the
// function without a commit discards the temporary file, so an existing target keeps its content.
void saveAtomically(const xml::XmlDocument& document, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("Cannot create the file %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = document.toBytes();
    // A short write skips commit, since the second test runs only when all bytes were accepted.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw Exception(QStringLiteral("Cannot write the file %1: %2").arg(path, file.errorString()));
}

} // namespace

QString responseSchemaPath(const QString& requestSchemaPath) {
    QString path = requestSchemaPath;
    // Replaces every occurrence in the path, folder names included and in any case:
    // "getrequest.xsd" becomes "getResponse.xsd". A path without the word comes back unchanged.
    return path.replace(QStringLiteral("Request"), QStringLiteral("Response"), Qt::CaseInsensitive);
}

void ResponseTables::describe(const schema::Schema& responseSchema, xml::XmlDocument& working) {
    // The former content of working is given up first, so a SchemaError raised during the walk
    // leaves a partly filled document behind.
    working = xml::XmlDocument::create();
    working.setStandalone(true);
    working.setEncoding(QStringLiteral("UTF-8"));
    xmlNodePtr root = xml::appendElement(nullptr, QStringLiteral("responsetables"), working.get());
    working.setRoot(root);

    ColumnCollector collector(responseSchema.fileName());
    for (const Element& type : responseSchema.envelopeElement().childElements()) {
        const QString typeName = type.name();
        xmlNodePtr response = xml::appendElement(root, QStringLiteral("response"), working.get());
        xml::setAttribute(response, QStringLiteral("name"), typeName);
        xml::setAttribute(response, QStringLiteral("title"),
                          schema::elementDocumentation(type) + QStringLiteral(" (") + typeName + u')');

        // Created before the fields are known, so that it precedes the other tables of the
        // response; it is taken out again below if no column was added.
        xmlNodePtr master = xml::appendElement(response, QStringLiteral("table"), working.get());
        xml::setAttribute(master, QStringLiteral("name"), QStringLiteral("mastertable"));
        xml::setAttribute(master, QStringLiteral("title"), QString());
        xml::setAttribute(master, QStringLiteral("type"), QStringLiteral("master"));

        for (const Element& field : type.childElements()) {
            if (!field.isRepeating() && field.childElements().empty()) {
                xmlNodePtr column = xml::appendElement(master, QStringLiteral("column"), working.get());
                xml::setAttribute(column, QStringLiteral("name"), field.name());
                xml::setAttribute(column, QStringLiteral("caption"), schema::elementDocumentation(field));
                xml::setAttribute(column, QStringLiteral("type"), field.dataTypeName());
                continue;
            }
            xmlNodePtr table = xml::appendElement(response, QStringLiteral("table"), working.get());
            xml::setAttribute(table, QStringLiteral("name"), field.name());
            xml::setAttribute(table, QStringLiteral("title"), schema::elementDocumentation(field));
            collector.collectField(field, table);
            // Must follow collectField, as it needs the table's type and the marks on all its
            // columns.
            complete(table);
        }

        if (!master->children) {
            // xmlFreeNode does not detach a node from its parent, so without unlinking first the
            // response would keep a pointer to freed memory.
            xmlUnlinkNode(master);
            xmlFreeNode(master);
        }
    }
}

std::shared_ptr<const schema::Schema> ResponseTables::build(const QString& requestSchemaPath,
                                                            xml::XmlDocument& working,
                                                            const QString& outputFolder) {
    auto responseSchema = schema::Schema::load(responseSchemaPath(requestSchemaPath));
    describe(*responseSchema, working);
    // Saving comes last, so an error while describing the schema leaves an earlier output file as
    // it was.
    saveAtomically(working, QDir(outputFolder).filePath(QString::fromLatin1(kFileName)));
    return responseSchema;
}

} // namespace qev::schema
