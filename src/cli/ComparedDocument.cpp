#include "cli/ComparedDocument.h"

#include "compare/CompareError.h"

#include <QFileInfo>

namespace qev::cli {

compare::XmlSource comparedDocument(const QString& argument) {
    const QFileInfo file(argument);
    if (!file.isFile() || !file.isReadable())
        throw compare::CompareError(QStringLiteral("Cannot read the file \"%1\"").arg(argument));
    return compare::XmlSource::fromFile(argument);
}

} // namespace qev::cli
