/*
 * Loads a schema file with the local files it includes or imports, and gives out its global
 * elements. Schema::load works through a queue that starts with the main file; each file read adds
 * its named declarations to the tables and the files it names to the queue. localPathOf resolves
 * those names against the naming file, and readSchemaFile reports an unusable file as a
 * SchemaError. Nodes in the tables point into the parsed documents, so the elements handed out
 * hold the schema to keep them valid.
 */
#include "platform/schema/SchemaData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <deque>

namespace qev::schema {

namespace {

// A relative location counts from the folder of the naming file, not from the working directory:
// "types/a.xsd" in /s/main.xsd gives /s/types/a.xsd. When remote is set, the returned path is
// empty and must not be used.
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
// Defined here because destroying the SchemaData needs its complete type, which SchemaModel.h does
// not have.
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
    // Taking files from the front and adding them at the back puts the main file first. Its
    // elements therefore lead ownElements, which envelopeElement relies on.
    std::deque<Pending> queue{{path, QString(), QString(), true, false}};
    QSet<QString> seen;                                  // file and the namespace it lands in
    QHash<QString, std::optional<QString>> ownNamespace; // file -> its own targetNamespace, once read
    while (!queue.empty()) {
        const Pending p = queue.front();
        queue.pop_front();
        // The canonical path is empty for a file that does not exist; the path as given then
        // serves as the key, and readSchemaFile reports the missing file.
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
        // An absent targetNamespace and an empty one differ: only the absent one lets an included
        // file take over the includer's namespace.
        std::optional<QString> own;
        if (xml::hasAttribute(root, "targetNamespace"))
            own = xml::attribute(root, "targetNamespace");
        // Remembering this lets the test above recognise a repeat without parsing. A file with no
        // namespace of its own, included from namespaces A and B, is read twice, but a second
        // include from A is skipped.
        ownNamespace.insert(fileKey, own);
        file->targetNamespace = effectiveNamespace(own);
        // qnameKey uses this flag to place names without a prefix or default namespace in the
        // adopted namespace, where the file's declarations are indexed.
        file->chameleon = !own && !file->targetNamespace.isEmpty();
        const QString seenKey = fileKey + u'\n' + file->targetNamespace;
        if (seen.contains(seenKey))
            continue;
        seen.insert(seenKey);
        // The pointer stays valid when the file goes into d.files below, because only the
        // unique_ptr moves, not the SchemaFile.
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
                // own survives only an unbroken chain of includes from the main file; a file
                // reached through an import fills the tables but adds nothing to ownElements. An
                // import is given a namespace here too, but effectiveNamespace ignores it.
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
            // The first declaration of a name wins; without the test, insert would replace it with
            // the later one.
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
    // Each element shares ownership of the schema, so its node stays valid after the caller drops
    // the schema. This needs a schema held by a shared_ptr, as load creates it.
    auto self = shared_from_this();
    for (xmlNodePtr n : d_->ownElements) {
        Element e;
        e.schema_ = self;
        e.node_ = n;
        out.push_back(std::move(e));
    }
    return out;
}

// The envelope is the first own element in reading order: the main file's first, or one from an
// include if the main file declares none.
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

} // namespace qev::schema
