// What a load run found: per case and overall, the calls, their latencies in a histogram and the
// errors by kind; per second of the run, the same for the plots. Kept as JSON with each histogram in
// its encoded form, and added up exactly from several parts (--merge).
#pragma once

#include "load/LatencyHistogram.h"

#include <QJsonObject>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace qev::load {

// Why a call did not count as answered.
enum class ErrorKind {
    Refused,     // nothing listened, or the connection was reset before an answer
    TimeOut,     // no answer within the call's time limit
    HttpStatus,  // an HTTP status other than 200 without a SOAP Fault
    Fault,       // a SOAP Fault
    FailedCheck, // an answer that failed the case's comparison or checks (--check)
    Other,       // any other failure: an answer that is no XML, a request that cannot be made
};
inline constexpr int kErrorKinds = 6;
// "refused", "time-out", "http-status", "fault", "failed-check", "other".
QString errorKindName(ErrorKind kind);

struct CallCounts {
    std::uint64_t calls = 0;   // ended within the measured part of the run
    std::uint64_t answers = 0; // of those, answered (and, with --check, passed)
    std::array<std::uint64_t, kErrorKinds> errors{};
    // The latencies of the calls that got an answer from the service (an answer, a fault, an HTTP
    // status, a failed check): a refused call or one that timed out has none to tell.
    LatencyHistogram latency;

    std::uint64_t errorCount() const;
    void add(const CallCounts& other);
};

struct CaseLoad {
    QString name;
    CallCounts counts;
};

struct SecondLoad {
    int second = 0; // from the end of the warm-up
    CallCounts counts;
};

struct LoadResults {
    QString model;                // "rate" or "users"
    double asked = 0;             // the rate asked, or the users
    double seconds = 0;           // the measured length
    int shards = 1;               // the parts added up
    std::uint64_t unfinished = 0; // calls still under way when the run ended, given up
    CallCounts overall;
    std::vector<CaseLoad> cases;
    std::vector<SecondLoad> perSecond;

    double throughput() const { return seconds > 0 ? static_cast<double>(overall.calls) / seconds : 0; }

    QJsonObject toJson() const;
    // Throws an Exception naming what is wrong.
    static LoadResults fromJson(const QJsonObject& json);
    // Reads a file --json wrote; throws an Exception naming the file.
    static LoadResults readFile(const QString& path);
    void writeFile(const QString& path) const;

    // Another part of the same load added: the calls and histograms per case and per second, the
    // length the longest part's (parts run side by side).
    void merge(const LoadResults& other);
};

} // namespace qev::load
