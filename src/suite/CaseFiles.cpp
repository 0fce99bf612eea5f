/*
 * Reads the files of a case and writes them for a recorded call or an accepted answer. Both
 * writers take the same path: caseIn checks the name and cleans the folder, exists refuses links,
 * and write replaces the file. Failures surface as SuiteError. Files are replaced one by one, so
 * an error between two of them leaves the earlier ones in place.
 */
#include "suite/CaseFiles.h"

#include "platform/core/TextEncoding.h"
#include "platform/ini/FileReplacer.h"
#include "suite/SuiteError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>

namespace qev::suite {
namespace {

// A case's files are plain files in the suite folder: a link could lead a write out of it.
bool exists(const QString& path) {
    // lstat looks at the link itself, so a link to nothing is noticed too. Any failure of the call
    // counts as "not there" and leaves it to the write to report the trouble.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    if (S_ISLNK(info.st_mode))
        throw SuiteError(
            QStringLiteral("\"%1\" is a link; a case's files are written only as files of the suite folder")
                .arg(path));
    return true;
}

void write(const QString& path, const QByteArray& bytes) {
    // A null string means success; an empty but non-null one would still be treated as a failure.
    const QString problem = ini::tryReplaceFileContents(path, bytes);
    if (!problem.isNull())
        throw SuiteError(QStringLiteral("Cannot write file \"%1\": %2").arg(path, problem));
}

SuiteCase caseIn(const QString& folder, const QString& name) {
    if (const QString problem = caseNameProblem(name); !problem.isEmpty())
        throw SuiteError(problem);
    QString cleaned = QDir::cleanPath(folder);
    return {cleaned, name};
}

// UTF-8, read back as "Open" reads it: a declaration naming another encoding would be taken at its
// word, so such a text gets a byte-order mark, which decides.
QByteArray requestBytes(const QString& text) {
    QByteArray bytes = text.toUtf8();
    // The bytes are decoded again as a trial. Only a text that does not come back the same gets
    // the mark, so ordinary requests are stored without one.
    if (text::decodeRequestFile(bytes).text != text)
        bytes.prepend("\xEF\xBB\xBF");
    return bytes;
}

} // namespace

QByteArray readCaseFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw SuiteError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    // readAll returns what it got even when reading broke off, so the error state has to be asked
    // afterwards or a cut-off file would pass for a whole one.
    if (file.error() != QFileDevice::NoError)
        throw SuiteError(QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));
    return bytes;
}

bool caseExists(const SuiteCase& testCase) {
    return QFileInfo::exists(testCase.requestPath()) || QFileInfo::exists(testCase.expectedPath());
}

SuiteCase recordCase(const QString& folder, const QString& name, const QString& requestText,
                     const QByteArray& responseDocument, bool replace) {
    const SuiteCase made = caseIn(folder, name);
    if (!QDir().mkpath(made.folder))
        throw SuiteError(QStringLiteral("Cannot create the folder \"%1\"").arg(made.folder));
    // All three lookups come before the first write: a link or an existing case is refused while
    // the case's files are still untouched.
    const bool hasRequest = exists(made.requestPath());
    const bool hasExpected = exists(made.expectedPath());
    const bool hasChecks = exists(made.checksPath());
    if (!replace && (hasRequest || hasExpected))
        throw SuiteError(QStringLiteral("The case \"%1\" exists already in \"%2\"").arg(name, made.folder));
    if (!replace && hasChecks)
        throw SuiteError(QStringLiteral("\"%1\" exists already").arg(made.checksPath()));
    write(made.expectedPath(), responseDocument);
    // A case recorded again keeps its checks.
    if (!hasChecks)
        write(made.checksPath(), {});
    // The request goes last, so a failed write of the other files leaves no new request without
    // its expected document.
    write(made.requestPath(), requestBytes(requestText));
    return made;
}

void acceptAnswer(const SuiteCase& testCase, const QByteArray& answer) {
    const SuiteCase target = caseIn(testCase.folder, testCase.name);
    // Called for its exception alone: a link is refused, and a missing file is fine because the
    // write creates it.
    exists(target.expectedPath());
    write(target.expectedPath(), answer);
}

} // namespace qev::suite
