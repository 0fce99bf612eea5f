// One case of a suite: a name, and the files that hold it in the suite's folder. Knowing a case
// reads none of its files.
#pragma once

#include <QString>

namespace qev::suite {

// The suffixes of a case's files: NAME.request.xml, NAME.expected.xml, NAME.checks.
inline constexpr char kRequestSuffix[] = ".request.xml";
inline constexpr char kExpectedSuffix[] = ".expected.xml";
inline constexpr char kChecksSuffix[] = ".checks";

// A data file beside a case (NAME.data.csv), and the one of a flow folder (data.csv).
inline constexpr char kDataSuffix[] = ".data.csv";
inline constexpr char kFlowDataFile[] = "data.csv";

struct SuiteCase {
    QString folder; // the suite's folder, without a trailing separator
    QString name;   // a flow's case "FLOW/NAME"; an iteration of a data file "NAME[row]"
    QString files;  // the name its files have when it differs from the name (an iteration's case)

    QString fileName() const { return files.isEmpty() ? name : files; }
    QString requestPath() const { return folder + u'/' + fileName() + QLatin1String(kRequestSuffix); }
    QString expectedPath() const { return folder + u'/' + fileName() + QLatin1String(kExpectedSuffix); }
    QString checksPath() const { return folder + u'/' + fileName() + QLatin1String(kChecksSuffix); }
    QString dataPath() const { return folder + u'/' + fileName() + QLatin1String(kDataSuffix); }
    // The flow a case belongs to ("FLOW" of "FLOW/NAME"); empty for a case of the suite's own folder.
    QString flow() const {
        const qsizetype slash = fileName().indexOf(u'/');
        return slash < 0 ? QString() : fileName().left(slash);
    }
};

// Whether a text can name a case: not empty, no path separator, no control character, not
// beginning with a dot, at most 200 bytes in UTF-8. Empty when it can; else why not, as a sentence.
QString caseNameProblem(const QString& name);

} // namespace qev::suite
