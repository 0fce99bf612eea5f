// Calls to record in history tests: one of each end, with texts of a chosen size.
#pragma once

#include "service/CallRecord.h"

#include <QByteArray>
#include <QString>

namespace qev::test {

// A call of that end sent from `page` to `address`; its answer holds `word` and `filler` bytes that
// zstd makes little smaller (0 for none).
service::CallRecord
sampleCall(service::CallEnd end, const QString& word = QStringLiteral("Ljubljana"), qsizetype filler = 0,
           const QString& page = QStringLiteral("Poljubno"),
           const QString& address = QStringLiteral("http://127.0.0.1:1024/soap/DUvoRuvozu"));

// Random punctuation, which zstd makes little smaller; the same for the same seed.
QByteArray incompressible(qsizetype size, quint32 seed);

} // namespace qev::test
