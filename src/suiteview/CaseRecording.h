// "Save as test case…": a call kept as a case of a suite. The tester names the case's request file,
// whose folder is the suite and whose name gives the case's.
#pragma once

#include "suite/SuiteCase.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace qev::work {
class BackgroundWork;
}

namespace qev::suiteview {

// The filter of the question for a case's request file.
inline QString caseFileFilter() {
    return QStringLiteral("Test case request (*.request.xml)|*.request.xml|Any file (*.*)|*.*");
}

// The case a chosen request file names: its folder and NAME of NAME.request.xml (a name ending in
// ".xml" alone loses that). Nothing for a path without a file name.
std::optional<suite::SuiteCase> caseOfFile(const QString& path);

struct CallToKeep {
    QString requestText;
    QByteArray responseDocument; // as "tmp.xml" holds it
    // Else the file that holds it ("tmp.xml" itself), read when the case is written, and its size
    // then, so that a file written over meanwhile is not taken for it.
    QString responseFile;
    qint64 responseSize = 0;
    QString suggestedName; // preset in the question; may be empty
};

// Asks for the case's file (starting in startFolder), refuses a name that cannot name a case, asks
// before replacing a case that exists, then writes the case's files off the window's thread.
// saved runs on the thread of work's receiver once they are written; a failure is shown as an error.
void saveAsTestCase(const CallToKeep& call, const QString& startFolder, work::BackgroundWork& work,
                    std::function<void(const suite::SuiteCase&)> saved);

} // namespace qev::suiteview
