// Reading and writing a suite's files: a file of a case read whole, a call kept as a new case ("Save
// as test case…", --record), and an answer accepted as a case's expected document (--update,
// "Accept"). Files are replaced whole or not at all.
#pragma once

#include "suite/SuiteCase.h"

#include <QByteArray>
#include <QString>

namespace qev::suite {

// The whole file. Throws SuiteError naming it when it cannot be opened or read.
QByteArray readCaseFile(const QString& path);

// Whether the folder holds the case already: its request file or its expected file.
bool caseExists(const SuiteCase& testCase);

// Writes NAME.request.xml (UTF-8), NAME.expected.xml and an empty NAME.checks into the folder, made
// when missing. Throws SuiteError naming the file or the name's fault; with replace off, also when
// the case exists already. Recorded again (replace on), a case keeps its checks file. A file of the
// case that is a link is not written through.
SuiteCase recordCase(const QString& folder, const QString& name, const QString& requestText,
                     const QByteArray& responseDocument, bool replace = false);

// The answer becomes the case's expected document.
void acceptAnswer(const SuiteCase& testCase, const QByteArray& answer);

} // namespace qev::suite
