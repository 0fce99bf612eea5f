#include "platform/schema/SchemaModel.h"

#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <deque>
#include <limits>
#include <optional>

namespace qev::schema {

namespace {

constexpr const char* kXsdNamespace = "http://www.w3.org/2001/XMLSchema";

// Limits that keep a hostile schema from exhausting the stack or memory.
constexpr int kMaxContentDepth = 200;
constexpr std::size_t kMaxChildElements = 100000;
constexpr int kMaxFiles = 1000;

const QSet<QString>& builtInTypeNames() {
    static const QSet<QString> names = {
        QStringLiteral("anyType"),
        QStringLiteral("anySimpleType"),
        QStringLiteral("string"),
        QStringLiteral("normalizedString"),
        QStringLiteral("token"),
        QStringLiteral("language"),
        QStringLiteral("Name"),
        QStringLiteral("NCName"),
        QStringLiteral("ID"),
        QStringLiteral("IDREF"),
        QStringLiteral("IDREFS"),
        QStringLiteral("ENTITY"),
        QStringLiteral("ENTITIES"),
        QStringLiteral("NMTOKEN"),
        QStringLiteral("NMTOKENS"),
        QStringLiteral("boolean"),
        QStringLiteral("base64Binary"),
        QStringLiteral("hexBinary"),
        QStringLiteral("float"),
        QStringLiteral("double"),
        QStringLiteral("decimal"),
        QStringLiteral("integer"),
        QStringLiteral("nonPositiveInteger"),
        QStringLiteral("negativeInteger"),
        QStringLiteral("long"),
        QStringLiteral("int"),
        QStringLiteral("short"),
        QStringLiteral("byte"),
        QStringLiteral("nonNegativeInteger"),
        QStringLiteral("unsignedLong"),
        QStringLiteral("unsignedInt"),
        QStringLiteral("unsignedShort"),
        QStringLiteral("unsignedByte"),
        QStringLiteral("positiveInteger"),
        QStringLiteral("duration"),
        QStringLiteral("dateTime"),
        QStringLiteral("time"),
        QStringLiteral("date"),
        QStringLiteral("gYearMonth"),
        QStringLiteral("gYear"),
        QStringLiteral("gMonthDay"),
        QStringLiteral("gDay"),
        QStringLiteral("gMonth"),
        QStringLiteral("anyURI"),
        QStringLiteral("QName"),
        QStringLiteral("NOTATION"),
    };
    return names;
}

bool isXs(xmlNodePtr node, const char* local) {
    return node && node->type == XML_ELEMENT_NODE && node->ns && node->ns->href &&
           xmlStrEqual(node->ns->href, BAD_CAST kXsdNamespace) && xmlStrEqual(node->name, BAD_CAST local);
}

xmlNodePtr firstXsChild(xmlNodePtr node, const char* local) {
    for (xmlNodePtr c = node ? node->children : nullptr; c; c = c->next)
        if (isXs(c, local))
            return c;
    return nullptr;
}

QString key(const QString& ns, const QString& local) {
    return u'{' + ns + u'}' + local;
}

bool isGlobal(xmlNodePtr node) {
    return node && node->parent && isXs(node->parent, "schema");
}

// "unbounded" (exactly so) or a whole number above 1.
bool maxOccursRepeats(const QString& text) {
    if (text == QLatin1String("unbounded"))
        return true;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    for (QChar c : t)
        if (!c.isDigit())
            return false;
    bool ok = false;
    const qulonglong n = t.toULongLong(&ok);
    return !ok || n > 1; // too many digits to convert is still a number above 1
}

bool particleRepeats(xmlNodePtr node) {
    return maxOccursRepeats(xml::attribute(node, "maxOccurs"));
}

} // namespace

struct SchemaFile {
    xml::XmlDocument doc;
    QString path;
    QString targetNamespace; // effective: an include without one takes the includer's
    bool chameleon = false;
};

struct SchemaData {
    QString fileName;
    std::vector<std::unique_ptr<SchemaFile>> files;
    QHash<xmlDocPtr, const SchemaFile*> fileOfDoc;
    QHash<QString, xmlNodePtr> elements;
    QHash<QString, xmlNodePtr> complexTypes;
    QHash<QString, xmlNodePtr> simpleTypes;
    QHash<QString, xmlNodePtr> groups;
    std::vector<xmlNodePtr> ownElements;

    const SchemaFile* fileOf(xmlNodePtr node) const { return node ? fileOfDoc.value(node->doc) : nullptr; }
    QString pathOf(xmlNodePtr node) const {
        const SchemaFile* f = fileOf(node);
        return f ? f->path : fileName;
    }
    // "<file>, line <n>" for messages.
    QString where(xmlNodePtr node) const {
        const long line = node ? xmlGetLineNo(node) : -1;
        return line > 0 ? QStringLiteral("%1, line %2").arg(pathOf(node)).arg(line) : pathOf(node);
    }

    // The (namespace, local name) key a QName written in the node stands for; false when its
    // prefix is not declared.
    bool qnameKey(xmlNodePtr node, const QString& qname, QString& ns, QString& local) const {
        const QString q = qname.trimmed();
        const int colon = q.indexOf(u':');
        const QString prefix = colon >= 0 ? q.left(colon) : QString();
        local = colon >= 0 ? q.mid(colon + 1) : q;
        const QByteArray p = prefix.toUtf8();
        xmlNsPtr decl = xmlSearchNs(node->doc, node, prefix.isEmpty() ? nullptr : BAD_CAST p.constData());
        if (decl && decl->href) {
            ns = QString::fromUtf8(reinterpret_cast<const char*>(decl->href));
            return true;
        }
        if (!prefix.isEmpty())
            return false;
        const SchemaFile* f = fileOf(node);
        ns = f && f->chameleon ? f->targetNamespace : QString();
        return true;
    }

    xmlNodePtr lookup(const QHash<QString, xmlNodePtr>& table, xmlNodePtr node, const QString& qname) const {
        QString ns, local;
        if (!qnameKey(node, qname, ns, local))
            return nullptr;
        return table.value(key(ns, local));
    }

    // The declaration whose questions an element answers for name and type: the referenced global
    // element for a local ref that resolves, else the declaration itself.
    xmlNodePtr referenced(xmlNodePtr node) const {
        if (isGlobal(node) || !xml::hasAttribute(node, "ref"))
            return nullptr;
        return lookup(elements, node, xml::attribute(node, "ref"));
    }
};

// ---------------------------------------------------------------------------------------------
// Loading

namespace {

QString localPathOf(const QString& location, const QString& includerPath, bool& remote) {
    remote = false;
    const QString loc = location.trimmed();
    const int colon = loc.indexOf(u':');
    // A one-letter scheme is a drive letter, not a URL.
    if (colon > 1) {
        const QUrl url(loc);
        if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0) {
            remote = true;
            return {};
        }
        return url.toLocalFile();
    }
    if (QDir::isAbsolutePath(loc))
        return loc;
    return QFileInfo(includerPath).absoluteDir().filePath(loc);
}

xml::XmlDocument readSchemaFile(const QString& path, const QString& includedBy) {
    const QString by = includedBy.isEmpty() ? QString() : QStringLiteral(" (named by %1)").arg(includedBy);
    const QFileInfo info(path);
    if (!info.exists())
        throw SchemaError(QStringLiteral("The schema file %1 does not exist%2.").arg(path, by));
    if (info.isDir())
        throw SchemaError(QStringLiteral("The schema file %1 is a folder, not a file%2.").arg(path, by));
    // A device or a pipe named by an include (/dev/zero, /dev/stdin) would be read without end.
    if (!info.isFile())
        throw SchemaError(QStringLiteral("The schema file %1 is not a regular file%2.").arg(path, by));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw SchemaError(
            QStringLiteral("The schema file %1 cannot be read%2: %3").arg(path, by, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (bytes.trimmed().isEmpty())
        throw SchemaError(QStringLiteral("The schema file %1 is empty%2.").arg(path, by));
    xml::XmlDocument doc;
    try {
        doc = xml::XmlDocument::parse(bytes, QString(), xml::Trust::Untrusted);
    } catch (const xml::XmlError& e) {
        throw SchemaError(QStringLiteral("The schema file %1 is not a valid XML document%2: %3")
                              .arg(path, by, e.message()));
    }
    xmlNodePtr root = doc.root();
    if (!isXs(root, "schema")) {
        const QString ns = xml::namespaceUri(root);
        throw SchemaError(
            QStringLiteral("The file %1 is not an XML Schema%2: its root element is <%3>%4, not the "
                           "schema element of the namespace %5.")
                .arg(path, by, xml::qualifiedName(root),
                     ns.isEmpty() ? QString() : QStringLiteral(" of the namespace ") + ns,
                     QString::fromLatin1(kXsdNamespace)));
    }
    return doc;
}

} // namespace

Schema::Schema() : d_(std::make_unique<SchemaData>()) {
}
Schema::~Schema() = default;

std::shared_ptr<const Schema> Schema::load(const QString& path) {
    std::shared_ptr<Schema> schema(new Schema());
    SchemaData& d = *schema->d_;
    d.fileName = path;

    struct Pending {
        QString path;
        QString includedBy;
        QString includerNamespace; // for an include; empty for the main file and imports
        bool own = false;          // part of the schema's own namespace (main file or include)
        bool include = false;
    };
    std::deque<Pending> queue{{path, QString(), QString(), true, false}};
    QSet<QString> seen;                                  // file and the namespace it lands in
    QHash<QString, std::optional<QString>> ownNamespace; // file -> its own targetNamespace, once read
    while (!queue.empty()) {
        const Pending p = queue.front();
        queue.pop_front();
        const QString canonical = QFileInfo(p.path).canonicalFilePath();
        const QString fileKey = canonical.isEmpty() ? p.path : canonical;
        // A file without a target namespace of its own lands in its includer's namespace.
        const auto effectiveNamespace = [&p](const std::optional<QString>& own) {
            return own ? *own : (p.include ? p.includerNamespace : QString());
        };
        // Each file is read once per namespace it lands in, so include and import cycles end.
        if (ownNamespace.contains(fileKey) &&
            seen.contains(fileKey + u'\n' + effectiveNamespace(ownNamespace[fileKey])))
            continue;
        if (static_cast<int>(d.files.size()) >= kMaxFiles)
            throw SchemaError(QStringLiteral("The schema %1 includes or imports more than %2 files.")
                                  .arg(path)
                                  .arg(kMaxFiles));

        auto file = std::make_unique<SchemaFile>();
        file->doc = readSchemaFile(p.path, p.includedBy);
        file->path = p.path;
        xmlNodePtr root = file->doc.root();
        std::optional<QString> own;
        if (xml::hasAttribute(root, "targetNamespace"))
            own = xml::attribute(root, "targetNamespace");
        ownNamespace.insert(fileKey, own);
        file->targetNamespace = effectiveNamespace(own);
        file->chameleon = !own && !file->targetNamespace.isEmpty();
        const QString seenKey = fileKey + u'\n' + file->targetNamespace;
        if (seen.contains(seenKey))
            continue;
        seen.insert(seenKey);
        d.fileOfDoc.insert(file->doc.get(), file.get());

        for (xmlNodePtr c : xml::elementChildren(root)) {
            const bool isInclude = isXs(c, "include") || isXs(c, "redefine");
            if (isInclude || isXs(c, "import")) {
                if (!xml::hasAttribute(c, "schemaLocation"))
                    continue; // an import of a namespace alone names no file
                bool remote = false;
                const QString target = localPathOf(xml::attribute(c, "schemaLocation"), p.path, remote);
                if (remote)
                    continue; // never over the network
                queue.push_back({target, p.path, file->targetNamespace, isInclude && p.own, isInclude});
                continue;
            }
            QHash<QString, xmlNodePtr>* table = nullptr;
            if (isXs(c, "element"))
                table = &d.elements;
            else if (isXs(c, "complexType"))
                table = &d.complexTypes;
            else if (isXs(c, "simpleType"))
                table = &d.simpleTypes;
            else if (isXs(c, "group"))
                table = &d.groups;
            if (!table || !xml::hasAttribute(c, "name"))
                continue;
            const QString k = key(file->targetNamespace, xml::attribute(c, "name").trimmed());
            if (!table->contains(k))
                table->insert(k, c);
            if (table == &d.elements && p.own)
                d.ownElements.push_back(c);
        }
        d.files.push_back(std::move(file));
    }
    return schema;
}

const QString& Schema::fileName() const {
    return d_->fileName;
}

std::vector<Element> Schema::globalElements() const {
    std::vector<Element> out;
    out.reserve(d_->ownElements.size());
    auto self = shared_from_this();
    for (xmlNodePtr n : d_->ownElements) {
        Element e;
        e.schema_ = self;
        e.node_ = n;
        out.push_back(std::move(e));
    }
    return out;
}

Element Schema::envelopeElement() const {
    if (d_->ownElements.empty())
        throw SchemaError(QStringLiteral("The schema file %1 declares no global element, so it has no "
                                         "envelope element.")
                              .arg(d_->fileName));
    Element e;
    e.schema_ = shared_from_this();
    e.node_ = d_->ownElements.front();
    return e;
}

// ---------------------------------------------------------------------------------------------
// Element

QString Element::name() const {
    if (!node_)
        return {};
    if (xmlNodePtr r = schema_->d_->referenced(node_))
        return xml::attribute(r, "name").trimmed();
    if (xml::hasAttribute(node_, "name"))
        return xml::attribute(node_, "name").trimmed();
    return xml::attribute(node_, "ref");
}

bool Element::hasRef() const {
    return node_ && !isGlobal(node_) && xml::hasAttribute(node_, "ref");
}

Element Element::referencedElement() const {
    Element e;
    if (!node_)
        return e;
    if (xmlNodePtr r = schema_->d_->referenced(node_)) {
        e.schema_ = schema_;
        e.node_ = r;
    }
    return e;
}

QString Element::documentationText() const {
    xmlNodePtr documentation = firstXsChild(firstXsChild(node_, "annotation"), "documentation");
    if (!documentation || !documentation->children)
        return {};
    xmlNodePtr only = documentation->children;
    const bool plain =
        only->next == nullptr && (only->type == XML_TEXT_NODE || only->type == XML_CDATA_SECTION_NODE);
    if (!plain) {
        const QString shown = xml::hasAttribute(node_, "name") ? xml::attribute(node_, "name") : name();
        throw SchemaError(
            QStringLiteral("%1: the documentation of the element \"%2\" is not plain text; it may "
                           "hold only one run of text (no elements, comments or processing "
                           "instructions).")
                .arg(schema_->d_->where(documentation), shown));
    }
    return QString::fromUtf8(reinterpret_cast<const char*>(only->content));
}

Type Element::dataType() const {
    Type t;
    if (!node_)
        return t;
    const SchemaData& d = *schema_->d_;
    xmlNodePtr decl = d.referenced(node_);
    if (!decl)
        decl = node_;
    t.schema_ = schema_;
    if (xml::hasAttribute(decl, "type")) {
        const QString written = xml::attribute(decl, "type");
        QString ns, local;
        if (d.qnameKey(decl, written, ns, local)) {
            const QString k = key(ns, local);
            if (xmlNodePtr c = d.complexTypes.value(k)) {
                t.node_ = c;
                t.kind_ = Type::Kind::Complex;
                t.name_ = xml::attribute(c, "name").trimmed();
                return t;
            }
            if (xmlNodePtr s = d.simpleTypes.value(k)) {
                t.node_ = s;
                t.kind_ = Type::Kind::Simple;
                t.name_ = xml::attribute(s, "name").trimmed();
                return t;
            }
            if (ns == QLatin1String(kXsdNamespace) && builtInTypeNames().contains(local)) {
                t.kind_ = Type::Kind::BuiltIn;
                t.name_ = local;
                return t;
            }
        }
        throw SchemaError(
            QStringLiteral("%1: the element \"%2\" names the data type \"%3\", which neither the "
                           "schema nor the built-in XML Schema types define.")
                .arg(d.where(decl), xml::attribute(decl, "name"), written));
    }
    for (xmlNodePtr c = decl->children; c; c = c->next) {
        const bool complex = isXs(c, "complexType");
        if (complex || isXs(c, "simpleType")) {
            t.node_ = c;
            t.kind_ = complex ? Type::Kind::Complex : Type::Kind::Simple;
            t.name_ = xml::attribute(decl, "name").trimmed();
            t.inline_ = true;
            return t;
        }
    }
    t.kind_ = Type::Kind::BuiltIn;
    t.name_ = QStringLiteral("string");
    return t;
}

int Element::minOccurs() const {
    if (!node_ || !xml::hasAttribute(node_, "minOccurs"))
        return 1;
    const QString text = xml::attribute(node_, "minOccurs").trimmed();
    bool ok = false;
    const qulonglong n = text.toULongLong(&ok);
    if (!ok) {
        bool digits = !text.isEmpty();
        for (QChar c : text)
            digits = digits && c.isDigit();
        if (!digits)
            throw SchemaError(
                QStringLiteral("%1: the element \"%2\" has the minOccurs \"%3\", which is not a "
                               "whole number.")
                    .arg(schema_->d_->where(node_), name(), text));
        return std::numeric_limits<int>::max();
    }
    return n > static_cast<qulonglong>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                        : static_cast<int>(n);
}

QString Element::maxOccurs() const {
    if (!node_ || !xml::hasAttribute(node_, "maxOccurs"))
        return QStringLiteral("1");
    return xml::attribute(node_, "maxOccurs");
}

bool Element::isRepeating() const {
    return node_ && (inRepeatingParticle_ || maxOccursRepeats(maxOccurs()));
}

QString Element::fileName() const {
    return node_ ? schema_->d_->pathOf(node_) : QString();
}

// ---------------------------------------------------------------------------------------------
// Type

namespace {

// What a base attribute names: a type of the schema, or a built-in type (node nullptr).
struct BaseType {
    xmlNodePtr node = nullptr;
    bool complex = false;
    QString builtIn; // the built-in type's local name
};

// The base a derivation names; nothing when it names no type the schema or the built-in types
// define (a type of an import that was not read, soapenc:Array, a newer built-in).
std::optional<BaseType> findBase(const SchemaData& d, xmlNodePtr derivation) {
    if (!xml::hasAttribute(derivation, "base"))
        return std::nullopt;
    QString ns, local;
    if (!d.qnameKey(derivation, xml::attribute(derivation, "base"), ns, local))
        return std::nullopt;
    const QString k = key(ns, local);
    if (xmlNodePtr c = d.complexTypes.value(k))
        return BaseType{c, true, {}};
    if (xmlNodePtr s = d.simpleTypes.value(k))
        return BaseType{s, false, {}};
    if (ns == QLatin1String(kXsdNamespace) && builtInTypeNames().contains(local))
        return BaseType{nullptr, false, local};
    return std::nullopt;
}

// The restriction or extension below a type's complexContent or simpleContent, or a simple type's
// restriction.
xmlNodePtr derivationOf(xmlNodePtr typeNode, bool complex) {
    if (!complex)
        return firstXsChild(typeNode, "restriction");
    for (const char* content : {"complexContent", "simpleContent"}) {
        if (xmlNodePtr c = firstXsChild(typeNode, content)) {
            if (xmlNodePtr r = firstXsChild(c, "restriction"))
                return r;
            if (xmlNodePtr e = firstXsChild(c, "extension"))
                return e;
        }
    }
    return nullptr;
}

class ContentCollector {
public:
    ContentCollector(const SchemaData& d, const QString& typeName,
                     std::vector<std::pair<xmlNodePtr, bool>>& found)
        : d_(d), typeName_(typeName), found_(found) {}

    void collectType(xmlNodePtr typeNode, int depth) {
        guardDepth(typeNode, depth);
        if (activeTypes_.contains(typeNode))
            throw SchemaError(
                QStringLiteral("%1: the type \"%2\" is derived from itself (directly or through "
                               "other types).")
                    .arg(d_.where(typeNode), typeNameOf(typeNode)));
        activeTypes_.insert(typeNode);
        for (xmlNodePtr c = typeNode->children; c; c = c->next) {
            if (isXs(c, "sequence") || isXs(c, "choice") || isXs(c, "all")) {
                collectParticle(c, particleRepeats(c), depth + 1);
            } else if (isXs(c, "group")) {
                collectGroupRef(c, false, depth + 1);
            } else if (isXs(c, "complexContent")) {
                if (xmlNodePtr ext = firstXsChild(c, "extension")) {
                    // A base that does not resolve adds nothing of its own.
                    const std::optional<BaseType> base = findBase(d_, ext);
                    if (base && base->node && base->complex)
                        collectType(base->node, depth + 1);
                    collectParticleChildren(ext, false, depth + 1);
                } else if (xmlNodePtr res = firstXsChild(c, "restriction")) {
                    collectParticleChildren(res, false, depth + 1);
                }
            }
        }
        activeTypes_.remove(typeNode);
    }

private:
    QString typeNameOf(xmlNodePtr typeNode) const {
        return xml::hasAttribute(typeNode, "name") ? xml::attribute(typeNode, "name") : typeName_;
    }

    void guardDepth(xmlNodePtr node, int depth) const {
        if (depth > kMaxContentDepth)
            throw SchemaError(
                QStringLiteral("%1: the content of the type \"%2\" is nested more than %3 levels "
                               "deep.")
                    .arg(d_.where(node), typeName_)
                    .arg(kMaxContentDepth));
    }

    void add(xmlNodePtr element, bool repeating) {
        if (found_.size() >= kMaxChildElements)
            throw SchemaError(QStringLiteral("%1: the type \"%2\" has more than %3 child elements.")
                                  .arg(d_.where(element), typeName_)
                                  .arg(kMaxChildElements));
        found_.emplace_back(element, repeating);
    }

    // The element, sequence, choice, all and group children of a compositor or derivation.
    void collectParticleChildren(xmlNodePtr node, bool repeating, int depth) {
        guardDepth(node, depth);
        for (xmlNodePtr c = node->children; c; c = c->next) {
            if (isXs(c, "element"))
                add(c, repeating);
            else if (isXs(c, "sequence") || isXs(c, "choice") || isXs(c, "all"))
                collectParticle(c, repeating || particleRepeats(c), depth + 1);
            else if (isXs(c, "group"))
                collectGroupRef(c, repeating, depth + 1);
        }
    }

    void collectParticle(xmlNodePtr node, bool repeating, int depth) {
        collectParticleChildren(node, repeating, depth);
    }

    void collectGroupRef(xmlNodePtr ref, bool repeating, int depth) {
        guardDepth(ref, depth);
        const QString written = xml::attribute(ref, "ref");
        xmlNodePtr group = d_.lookup(d_.groups, ref, written);
        if (!group)
            throw SchemaError(
                QStringLiteral("%1: the type \"%2\" refers to the group \"%3\", which the schema does "
                               "not define.")
                    .arg(d_.where(ref), typeName_, written));
        if (activeGroups_.contains(group))
            throw SchemaError(
                QStringLiteral("%1: the group \"%2\" refers to itself (directly or through other "
                               "groups).")
                    .arg(d_.where(ref), written));
        activeGroups_.insert(group);
        const bool groupRepeats = repeating || particleRepeats(ref);
        for (xmlNodePtr c = group->children; c; c = c->next)
            if (isXs(c, "sequence") || isXs(c, "choice") || isXs(c, "all"))
                collectParticle(c, groupRepeats || particleRepeats(c), depth + 1);
        activeGroups_.remove(group);
    }

    const SchemaData& d_;
    QString typeName_;
    std::vector<std::pair<xmlNodePtr, bool>>& found_;
    QSet<xmlNodePtr> activeTypes_;
    QSet<xmlNodePtr> activeGroups_;
};

} // namespace

namespace {

// The derivation whose facets and base the type's value space comes from: a simple type's
// restriction, or the restriction or extension of a complex type's simple content.
xmlNodePtr valueDerivationOf(xmlNodePtr typeNode, bool complex) {
    if (!complex)
        return firstXsChild(typeNode, "restriction");
    xmlNodePtr content = firstXsChild(typeNode, "simpleContent");
    if (!content)
        return nullptr;
    if (xmlNodePtr r = firstXsChild(content, "restriction"))
        return r;
    return firstXsChild(content, "extension");
}

QStringList ownEnumerationValues(xmlNodePtr derivation) {
    QStringList values;
    if (!isXs(derivation, "restriction"))
        return values;
    for (xmlNodePtr c = derivation->children; c; c = c->next)
        if (isXs(c, "enumeration"))
            values.append(xml::attribute(c, "value"));
    return values;
}

// Walks the chains of bases and union members of simple values; a chain that comes back to a type
// is refused, and so is one deeper than the content limit.
class ValueWalker {
public:
    explicit ValueWalker(const SchemaData& d) : d_(d) {}

    QStringList enumerations(xmlNodePtr typeNode, bool complex, int depth = 0) {
        const Visit visit(*this, typeNode, depth);
        if (!complex) {
            if (xmlNodePtr u = firstXsChild(typeNode, "union"))
                return unionEnumerations(u, depth);
        }
        xmlNodePtr derivation = valueDerivationOf(typeNode, complex);
        if (!derivation)
            return {};
        QStringList own = ownEnumerationValues(derivation);
        if (!own.isEmpty())
            return own;
        if (xml::hasAttribute(derivation, "base")) {
            const std::optional<BaseType> base = findBase(d_, derivation);
            return base && base->node ? enumerations(base->node, base->complex, depth + 1) : QStringList();
        }
        if (xmlNodePtr inlineBase = firstXsChild(derivation, "simpleType"))
            return enumerations(inlineBase, false, depth + 1);
        return {};
    }

    QString builtInBase(xmlNodePtr typeNode, bool complex, int depth = 0) {
        const Visit visit(*this, typeNode, depth);
        xmlNodePtr derivation = valueDerivationOf(typeNode, complex);
        if (!derivation)
            return {};
        if (xml::hasAttribute(derivation, "base")) {
            const std::optional<BaseType> base = findBase(d_, derivation);
            if (!base)
                return {};
            return base->node ? builtInBase(base->node, base->complex, depth + 1) : base->builtIn;
        }
        if (xmlNodePtr inlineBase = firstXsChild(derivation, "simpleType"))
            return builtInBase(inlineBase, false, depth + 1);
        return {};
    }

private:
    // Marks a type as being walked for as long as it is.
    class Visit {
    public:
        Visit(ValueWalker& walker, xmlNodePtr node, int depth) : walker_(walker), node_(node) {
            if (depth > kMaxContentDepth)
                throw SchemaError(QStringLiteral("%1: the type \"%2\" is derived more than %3 levels deep.")
                                      .arg(walker.d_.where(node), nameOf(node))
                                      .arg(kMaxContentDepth));
            if (walker.active_.contains(node))
                throw SchemaError(
                    QStringLiteral("%1: the type \"%2\" is derived from itself (directly or through "
                                   "other types).")
                        .arg(walker.d_.where(node), nameOf(node)));
            walker.active_.insert(node);
        }
        ~Visit() { walker_.active_.remove(node_); }
        Visit(const Visit&) = delete;
        Visit& operator=(const Visit&) = delete;

    private:
        static QString nameOf(xmlNodePtr node) {
            if (xml::hasAttribute(node, "name"))
                return xml::attribute(node, "name");
            for (xmlNodePtr p = node->parent; p; p = p->parent)
                if (xml::hasAttribute(p, "name"))
                    return xml::attribute(p, "name");
            return {};
        }
        ValueWalker& walker_;
        xmlNodePtr node_;
    };

    QStringList unionEnumerations(xmlNodePtr u, int depth) {
        std::vector<xmlNodePtr> members;
        const QString memberTypes = xml::attribute(u, "memberTypes");
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        for (const QString& member : memberTypes.split(blanks, Qt::SkipEmptyParts)) {
            xmlNodePtr node = d_.lookup(d_.simpleTypes, u, member);
            if (!node)
                return {}; // a built-in member or one that does not resolve takes any value
            members.push_back(node);
        }
        for (xmlNodePtr c = u->children; c; c = c->next)
            if (isXs(c, "simpleType"))
                members.push_back(c);
        QStringList values;
        for (xmlNodePtr member : members) {
            const QStringList memberValues = enumerations(member, false, depth + 1);
            if (memberValues.isEmpty())
                return {};
            for (const QString& v : memberValues)
                if (!values.contains(v))
                    values.append(v);
        }
        return values;
    }

    const SchemaData& d_;
    QSet<xmlNodePtr> active_;
};

} // namespace

bool Type::isDerived() const {
    if (kind_ != Kind::Complex && kind_ != Kind::Simple)
        return false;
    xmlNodePtr derivation = derivationOf(node_, kind_ == Kind::Complex);
    if (!derivation || !findBase(*schema_->d_, derivation))
        return false;
    // The chain of bases must end; one that comes back to a type is refused.
    const SchemaData& d = *schema_->d_;
    QSet<xmlNodePtr> seen{node_};
    while (derivation) {
        const std::optional<BaseType> base = findBase(d, derivation);
        if (!base || !base->node)
            break;
        if (seen.contains(base->node))
            throw SchemaError(
                QStringLiteral("%1: the type \"%2\" is derived from itself (directly or through "
                               "other types).")
                    .arg(d.where(base->node), xml::attribute(base->node, "name")));
        seen.insert(base->node);
        derivation = derivationOf(base->node, base->complex);
    }
    return true;
}

QStringList Type::enumerationValues() const {
    if (kind_ != Kind::Complex && kind_ != Kind::Simple)
        return {};
    return ownEnumerationValues(derivationOf(node_, kind_ == Kind::Complex));
}

QStringList Type::enumerationValuesInEffect() const {
    if (kind_ != Kind::Complex && kind_ != Kind::Simple)
        return {};
    return ValueWalker(*schema_->d_).enumerations(node_, kind_ == Kind::Complex);
}

QString Type::builtInBaseName() const {
    if (!isDerived())
        return {};
    return ValueWalker(*schema_->d_).builtInBase(node_, kind_ == Kind::Complex);
}

std::vector<Element> Type::childElements() const {
    std::vector<Element> out;
    if (kind_ != Kind::Complex)
        return out;
    std::vector<std::pair<xmlNodePtr, bool>> found;
    ContentCollector collector(*schema_->d_, name_, found);
    collector.collectType(node_, 0);
    out.reserve(found.size());
    for (const auto& [node, repeating] : found) {
        Element e;
        e.schema_ = schema_;
        e.node_ = node;
        e.inRepeatingParticle_ = repeating;
        out.push_back(std::move(e));
    }
    return out;
}

bool Type::operator==(const Type& other) const {
    return kind_ == other.kind_ && node_ == other.node_ && (node_ != nullptr || name_ == other.name_);
}

} // namespace qev::schema
