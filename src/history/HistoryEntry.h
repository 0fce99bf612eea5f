// What the history hands back: one call's line in a list, one call with its texts, and the choice
// of calls a list shows.
#pragma once

#include "service/CallRecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace qev::history {

struct HistoryEntry {
    qint64 id = 0;
    QDateTime started; // UTC
    qint64 durationMs = 0;
    QString address;
    bool ssl = false;
    QString page;
    service::CallEnd end = service::CallEnd::Failure;
    QString message;
    qint64 bytesSent = 0;
    qint64 bytesReceived = 0;
    qint64 answerSize = 0;  // the response document's size
    bool bodiesKept = true; // false: the texts alone passed the history's cap and were not kept
};

struct HistoryCall {
    HistoryEntry entry;
    QString requestText;
    QByteArray requestEnvelope;
    QByteArray responseEnvelope;
    QByteArray responseDocument;
};

struct HistoryFilter {
    // Calls with words that begin with each word of this text (address, page, request, answer).
    QString text;
    std::optional<service::CallEnd> end;

    bool operator==(const HistoryFilter&) const = default;
};

} // namespace qev::history
