/*
 * Turns one argument of a comparison into an XML source, trying a readable file first and then the
 * id of a recorded call. Failures to find or read either are reported as CompareError.
 */
#include "cli/ComparedDocument.h"

#include "compare/CompareError.h"

#include "history/HistoryLocation.h"
#include "history/HistoryStore.h"

#include <QFileInfo>

namespace qev::cli {

compare::XmlSource comparedDocument(const QString& argument) {
    const QFileInfo file(argument);
    if (file.isFile() && file.isReadable())
        return compare::XmlSource::fromFile(argument);
    // A whole number that names no file: the id of a recorded call, its response document.
    bool number = false;
    const qint64 id = argument.toLongLong(&number);
    // A file named "12" wins over call 12. If "12" exists but is a folder or unreadable, that is
    // an error and the history is not searched.
    if (!number || id < 1 || file.exists())
        throw compare::CompareError(QStringLiteral("Cannot read the file \"%1\"").arg(argument));
    std::optional<history::HistoryCall> call;
    try {
        // The store is opened only when its file exists; without it the call stays empty and the
        // id is reported as unknown.
        if (QFileInfo::exists(history::historyFilePath()))
            call = history::HistoryStore(history::historyFilePath(), history::historyOptions()).call(id);
    } catch (const std::exception& e) {
        throw compare::CompareError(messageOf(e));
    }
    if (!call)
        throw compare::CompareError(QStringLiteral("There is no call %1 in the history").arg(id));
    if (!call->entry.bodiesKept)
        throw compare::CompareError(
            QStringLiteral("The answer of call %1 was larger than the history's cap and was not kept")
                .arg(id));
    return compare::XmlSource::fromBytes(call->responseDocument, QStringLiteral("call %1").arg(id));
}

} // namespace qev::cli
