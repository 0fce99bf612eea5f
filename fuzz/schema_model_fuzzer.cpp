// Fuzz target: the schema model over a schema file and one file it may include or import. The
// input is the main file, a NUL byte and the second file ("part.xsd" beside it).
#include "platform/core/Exception.h"
#include "platform/schema/ElementDocumentation.h"
#include "platform/schema/SchemaModel.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

bool writeFile(const QString& path, const char* bytes, std::size_t size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes, static_cast<qint64>(size)) == static_cast<qint64>(size);
}

// Asks every question the editor and the response tables ask, a few levels down.
void walk(const qev::schema::Element& element, int depth, int& budget) {
    if (depth > 6 || --budget < 0)
        return;
    try {
        (void)element.name();
        (void)element.hasRef();
        (void)element.referencedElement();
        (void)element.minOccurs();
        (void)element.maxOccurs();
        (void)element.isRepeating();
        (void)element.fileName();
        (void)qev::schema::elementDocumentation(element);
        const qev::schema::Type type = element.dataType();
        (void)type.isDerived();
        (void)type.enumerationValues();
        for (const auto& child : type.childElements())
            walk(child, depth + 1, budget);
    } catch (const qev::Exception&) {
        // A question the schema cannot answer is a clear failure.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir folder;
    if (!folder.isValid())
        return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    const void* nul = std::memchr(bytes, 0, size);
    const std::size_t mainLength =
        nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes) : size;
    const QString mainPath = folder.filePath(QStringLiteral("main.xsd"));
    const QString partPath = folder.filePath(QStringLiteral("part.xsd"));
    QFile::remove(partPath);
    if (!writeFile(mainPath, bytes, mainLength))
        return 0;
    if (nul && !writeFile(partPath, bytes + mainLength + 1, size - mainLength - 1))
        return 0;
    try {
        const auto schema = qev::schema::Schema::load(mainPath);
        int budget = 2000;
        for (const auto& element : schema->globalElements())
            walk(element, 0, budget);
        (void)schema->envelopeElement();
    } catch (const qev::Exception&) {
        // Unreadable schemas are refused with a message.
    }
    return 0;
}
