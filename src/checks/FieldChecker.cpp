/*
 * Checks single field values by having libxml2 validate tiny documents against a schema generated
 * in memory. Building walks the envelope's request types and their fields, copies each checkable
 * declaration under a generated element name, adds the imports those copies need and compiles the
 * result once. A lookup by request type and field then leads from a value to its generated
 * element, and the validator's first message, with the field's own name put back, becomes the
 * answer. The validation context and its error list are reused from value to value, so calls must
 * not overlap.
 */
#include "checks/FieldChecker.h"

#include "checks/SchemaValidator.h"
#include "platform/xml/LibraryFileReads.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <libxml/xmlschemas.h>

namespace qev::checks {

namespace {

constexpr const char* kXsdNamespace = "http://www.w3.org/2001/XMLSchema";

// Built-in types every text satisfies: nothing to check.
bool checksNothing(const schema::Type& type) {
    if (type.isComplex() || type.isNull())
        return true;
    // A simple type the schema defines itself is always checked, even if it is named "string"; the
    // set below speaks for built-in types only.
    if (!type.isBuiltIn())
        return false;
    static const QSet<QString> anyText = {QStringLiteral("string"), QStringLiteral("anySimpleType"),
                                          QStringLiteral("anyType")};
    return anyText.contains(type.name());
}

QString targetNamespaceOf(xmlNodePtr node) {
    return node && node->doc ? xml::attribute(xmlDocGetRootElement(node->doc), "targetNamespace") : QString();
}

// A copy of the declaration as a global element of that name: what only a local declaration or a
// member of a substitution group may say is left out, and every namespace the declaration sees is
// declared on it, so the type names it writes mean what they meant.
xmlNodePtr probeDeclaration(xmlNodePtr declaration, xmlDocPtr into, const QString& name) {
    // The copy is deep, so a simple type written inside the declaration comes along with its
    // facets. It belongs to no parent until the caller adds it to the tree.
    xmlNodePtr copy = xmlDocCopyNode(declaration, into, 1);
    if (!copy)
        return nullptr;
    for (const char* attribute : {"minOccurs", "maxOccurs", "form", "ref", "substitutionGroup", "abstract"})
        xmlUnsetProp(copy, BAD_CAST attribute);
    xmlSetProp(copy, BAD_CAST "name", BAD_CAST name.toUtf8().constData());
    // The list holds the namespaces in scope at the declaration and is null when there are none.
    // Only the array is freed here: the entries belong to the declaration's document.
    if (xmlNsPtr* seen = xmlGetNsList(declaration->doc, declaration)) {
        for (xmlNsPtr* ns = seen; *ns; ++ns) {
            bool declared = false;
            // A prefix the copy already declares keeps its binding, since one element cannot
            // declare the same prefix twice.
            for (xmlNsPtr own = copy->nsDef; own; own = own->next)
                declared = declared || xmlStrEqual(own->prefix, (*ns)->prefix);
            if (!declared)
                xmlNewNs(copy, (*ns)->href, (*ns)->prefix);
        }
        xmlFree(seen);
    }
    return copy;
}

} // namespace

QString reasonSentence(const QString& message) {
    static const QRegularExpression prefix(QStringLiteral("^Element '[^']*': (\\[facet '[^']*'\\] )?"));
    // "Element 'A': 'x' is not a valid value." becomes "'x' is not a valid value.", where the
    // capital step leaves the quote as it is. A message without the prefix is only trimmed and
    // capitalised.
    QString text = message.trimmed();
    text.remove(prefix);
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

std::unique_ptr<FieldChecker> FieldChecker::build(const schema::Schema& requestSchema) {
    std::unique_ptr<FieldChecker> checker(new FieldChecker());
    const schema::Element envelope = requestSchema.envelopeElement();
    xmlNodePtr mainRoot =
        envelope.node() && envelope.node()->doc ? xmlDocGetRootElement(envelope.node()->doc) : nullptr;
    checker->targetNamespace_ = targetNamespaceOf(envelope.node());

    xml::XmlDocument probes = xml::XmlDocument::create();
    xmlNodePtr root = xmlNewDocNode(probes.get(), nullptr, BAD_CAST "schema", nullptr);
    xmlSetNs(root, xmlNewNs(root, BAD_CAST kXsdNamespace, BAD_CAST "xs"));
    probes.setRoot(root);
    // An include may only bring in a schema of the same target namespace or of none, so the small
    // schema takes over the request schema's.
    if (!checker->targetNamespace_.isEmpty())
        xmlSetProp(root, BAD_CAST "targetNamespace", BAD_CAST checker->targetNamespace_.toUtf8().constData());
    xmlNodePtr include = xmlNewChild(root, root->ns, BAD_CAST "include", nullptr);
    const QString mainPath = QFileInfo(requestSchema.fileName()).absoluteFilePath();
    xmlSetProp(include, BAD_CAST "schemaLocation", BAD_CAST mainPath.toUtf8().constData());

    QHash<QString, QString> probeOfNamedType; // fields of one named type share a probe
    // The imports of every file a copied declaration comes from, for the type names it writes.
    QHash<QString, QString> imports; // namespace -> absolute location
    QSet<QString> filesSeen;
    const auto takeImports = [&](xmlNodePtr declaration, const QString& file) {
        if (filesSeen.contains(file))
            return;
        // Each file's imports are read once, however many declarations come from it. Across files,
        // the first location met for a namespace is kept.
        filesSeen.insert(file);
        const QDir folder = QFileInfo(file).absoluteDir();
        for (xmlNodePtr c : xml::elementChildren(xmlDocGetRootElement(declaration->doc))) {
            if (!c->ns || !xmlStrEqual(c->ns->href, BAD_CAST kXsdNamespace) ||
                !xmlStrEqual(c->name, BAD_CAST "import"))
                continue;
            const QString ns = xml::attribute(c, "namespace");
            const QString location = xml::attribute(c, "schemaLocation").trimmed();
            if (imports.contains(ns))
                continue;
            // An address stays as written: the safe reads refuse it, as for the schema itself.
            const bool address = location.indexOf(u':') > 1;
            // Relative locations are resolved against the folder of the file that wrote them. A
            // colon at index 1, as in "C:/a.xsd", marks a drive and so a path; one at index 4, as
            // in "http:", marks an address.
            imports.insert(ns, location.isEmpty() || address ? location : folder.absoluteFilePath(location));
        }
    };
    int count = 0;
    for (const schema::Element& requestType : envelope.childElements()) {
        for (const schema::Element& field : requestType.childElements()) {
            // Caught per field, so one unresolvable type costs only that field its check.
            try {
                if (checksNothing(field.dataType()))
                    continue;
                // A field written as a reference has its type on the global element it names, so
                // that declaration is copied instead.
                const schema::Element referenced = field.referencedElement();
                xmlNodePtr declaration = referenced.isNull() ? field.node() : referenced.node();
                // A declaration of another namespace would change its meaning in this one.
                if (targetNamespaceOf(declaration) != checker->targetNamespace_)
                    continue;
                takeImports(declaration, referenced.isNull() ? field.fileName() : referenced.fileName());
                QString element;
                // Sharing needs a declaration that says nothing beyond its type: no child elements
                // and no fixed value. It must also stand in the main file, because the key is the
                // type name as written and a prefix may mean something else in another file. Two
                // such fields of type "xs:int" both use the first one's probe.
                const bool namedOnly = xml::firstElementChild(declaration) == nullptr &&
                                       xml::hasAttribute(declaration, "type") &&
                                       declaration->doc == mainRoot->doc &&
                                       !xml::hasAttribute(declaration, "fixed");
                const QString typeKey = xml::attribute(declaration, "type");
                if (namedOnly && probeOfNamedType.contains(typeKey)) {
                    element = probeOfNamedType.value(typeKey);
                } else {
                    element = QStringLiteral("qevFieldProbe%1").arg(++count);
                    if (xmlNodePtr probe = probeDeclaration(declaration, probes.get(), element))
                        xmlAddChild(root, probe);
                    else
                        continue;
                    if (namedOnly)
                        probeOfNamedType.insert(typeKey, element);
                }
                // The line break cannot occur in an XML name, so two different pairs never give
                // the same key. Whether the field is optional is kept per field, as fields that
                // share a probe may differ in it.
                checker->probes_.insert(requestType.name() + u'\n' + field.name(),
                                        {element, field.isOptional()});
            } catch (const schema::SchemaError&) {
                // A type the model cannot resolve gets no field check; the whole request still is checked.
            }
        }
    }

    // Imports go in right behind the include because a schema must have them ahead of its element
    // declarations, which are already in the tree.
    xmlNodePtr after = include;
    for (auto it = imports.constBegin(); it != imports.constEnd(); ++it) {
        // A schema may not import its own target namespace; the include covers those names.
        if (it.key() == checker->targetNamespace_)
            continue;
        xmlNodePtr import = xmlNewDocNode(probes.get(), root->ns, BAD_CAST "import", nullptr);
        // An import without a namespace attribute stands for names in no namespace.
        if (!it.key().isEmpty())
            xmlSetProp(import, BAD_CAST "namespace", BAD_CAST it.key().toUtf8().constData());
        if (!it.value().isEmpty())
            xmlSetProp(import, BAD_CAST "schemaLocation", BAD_CAST it.value().toUtf8().constData());
        after = xmlAddNextSibling(after, import);
    }

    // Includes resolve against the small schema's own place, beside the request schema.
    const QByteArray base =
        QFileInfo(mainPath).absoluteDir().filePath(QStringLiteral(".field-checks.xsd")).toUtf8();
    // The file name only gives the in-memory document a place in that folder; nothing is written
    // there.
    xmlNodeSetBase(reinterpret_cast<xmlNodePtr>(probes.get()), BAD_CAST base.constData());
    probes.get()->URL = xmlStrdup(BAD_CAST base.constData());

    xml::LibraryFileReads reads;
    QString firstError;
    // Keeps the first error and passes over warnings and later errors.
    const auto collect = [](void* context, xmlErrorPtr error) {
        auto* first = static_cast<QString*>(context);
        if (error && error->level >= XML_ERR_ERROR && first->isEmpty())
            *first = QString::fromUtf8(error->message ? error->message : "unknown error").trimmed();
    };
    xmlSetStructuredErrorFunc(&firstError, collect);
    {
        std::unique_ptr<xmlSchemaParserCtxt, decltype(&xmlSchemaFreeParserCtxt)> parser(
            xmlSchemaNewDocParserCtxt(probes.get()), xmlSchemaFreeParserCtxt);
        if (parser) {
            xmlSchemaSetParserStructuredErrors(parser.get(), collect, &firstError);
            checker->schema_ = xmlSchemaParse(parser.get());
        }
    }
    // The handler points to firstError on this stack, so it must be taken off before the function
    // returns or throws.
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    if (!checker->schema_)
        throw SchemaCompileError(QStringLiteral("The fields of %1 cannot be checked: %2")
                                     .arg(requestSchema.fileName(), firstError));
    checker->validator_ = xmlSchemaNewValidCtxt(checker->schema_);
    if (!checker->validator_)
        throw SchemaCompileError(
            QStringLiteral("Out of memory while compiling %1").arg(requestSchema.fileName()));
    // The context keeps the address of errors_, so the checker must stay where it is; it lives on
    // the heap and cannot be copied.
    xmlSchemaSetValidStructuredErrors(
        checker->validator_,
        [](void* context, xmlErrorPtr error) {
            auto* errors = static_cast<QStringList*>(context);
            if (error && error->level >= XML_ERR_ERROR)
                errors->append(QString::fromUtf8(error->message ? error->message : ""));
        },
        &checker->errors_);
    return checker;
}

// The validation context refers to the schema and is freed first. Either may be null when build()
// threw halfway.
FieldChecker::~FieldChecker() {
    if (validator_)
        xmlSchemaFreeValidCtxt(validator_);
    if (schema_)
        xmlSchemaFree(schema_);
}

bool FieldChecker::checks(const QString& requestType, const QString& field) const {
    return probes_.contains(requestType + u'\n' + field);
}

QString FieldChecker::problem(const QString& requestType, const QString& field, const QString& value) {
    const auto probe = probes_.constFind(requestType + u'\n' + field);
    // An empty value of a required field goes on to the validator: it breaks xs:int, for example,
    // but may suit a pattern that allows empty text.
    if (probe == probes_.constEnd() || (value.isEmpty() && probe->optional))
        return {};
    xml::XmlDocument document = xml::XmlDocument::create();
    xmlNodePtr element =
        xmlNewDocNode(document.get(), nullptr, BAD_CAST probe->element.toUtf8().constData(), nullptr);
    // Without the target namespace the element would not match its global declaration, and any
    // value would fail.
    if (!targetNamespace_.isEmpty())
        xmlSetNs(element, xmlNewNs(element, BAD_CAST targetNamespace_.toUtf8().constData(), nullptr));
    document.setRoot(element);
    // Added as a text node, so "<" and "&" in the value stay plain characters and are not read as
    // markup.
    if (!value.isEmpty())
        xmlAddChild(element, xmlNewDocText(document.get(), BAD_CAST value.toUtf8().constData()));
    // Messages of the previous value would otherwise come first and be given as the reason for
    // this one.
    errors_.clear();
    // 0 means valid; both a validation error and an internal failure give another number, and the
    // latter may leave no message.
    const int result = xmlSchemaValidateDoc(validator_, document.get());
    if (result == 0)
        return {};
    if (errors_.isEmpty())
        return QStringLiteral("The value does not match the field's type.");
    // The message can still contain the generated name, which may be shared by several fields, so
    // the name of the field asked about replaces it.
    return reasonSentence(errors_.first()).replace(probe->element, field);
}

} // namespace qev::checks
