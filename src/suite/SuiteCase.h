// One case of a suite: a name, and the files that hold it in the suite's folder. Knowing a case
// reads none of its files.
#pragma once

#include <QString>

namespace qev::suite {

// The suffixes of a case's files: NAME.request.xml, NAME.expected.xml, NAME.checks.
inline constexpr char kRequestSuffix[] = ".request.xml";
inline constexpr char kExpectedSuffix[] = ".expected.xml";
inline constexpr char kChecksSuffix[] = ".checks";

struct SuiteCase {
    QString folder; // the suite's folder, without a trailing separator
    QString name;

    QString requestPath() const { return folder + u'/' + name + QLatin1String(kRequestSuffix); }
    QString expectedPath() const { return folder + u'/' + name + QLatin1String(kExpectedSuffix); }
    QString checksPath() const { return folder + u'/' + name + QLatin1String(kChecksSuffix); }
};

// Whether a text can name a case: not empty, no path separator, no control character, not
// beginning with a dot, at most 200 bytes in UTF-8. Empty when it can; else why not, as a sentence.
QString caseNameProblem(const QString& name);

} // namespace qev::suite
