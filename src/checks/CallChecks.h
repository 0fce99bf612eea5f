// The checks of one call: its request against the request schema before it goes; its answer against
// the response schema, the expectations and the time limits after it came. The command line's --send,
// every case of a suite run and the window's "Checks" page check their calls with it.
#pragma once

#include "checks/Expectation.h"
#include "checks/SchemaValidator.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <memory>
#include <vector>

namespace qev::checks {

// The longest time limit of a call (also in the README): a day.
inline constexpr int kMaxTimeLimitMs = 86'400'000;

// What the check of an answer found.
struct AnswerCheck {
    ValidationReport report; // against the response schema; empty where there is none or no answer
    QStringList failed;      // every failed check, one line each, the schema's problems among them
};

struct CallChecks {
    std::shared_ptr<const SchemaValidator> request;  // null: the request is not checked
    std::shared_ptr<const SchemaValidator> response; // null: the answer is not checked
    std::vector<Expectation> expectations;
    QList<int> maxTimesMs;

    // Compiles the request schema (empty: none) and the response schema; an empty response path is
    // found by name beside the request schema, and a request schema without one leaves the answers
    // unchecked. Raises SchemaCompileError.
    void compileSchemas(const QString& requestSchema, const QString& responseSchema);

    // The failed checks, one line each ("what was checked: what was found").
    QStringList checkRequest(const QString& requestText) const;
    // A call without an answer (a fault, a failure) has only its time checked: its failure is said
    // on its own. Raises the XML layer's error for an answer the expectations cannot read.
    QStringList checkAnswer(bool answered, const QByteArray& document, qint64 durationMs) const;
    // The same with the schema's report kept whole, for a view that lists its problems; a control
    // given up ends the schema's check with CallCancelled.
    AnswerCheck checkAnswerReport(bool answered, const SharedBytes& document, qint64 durationMs,
                                  const CallControl* control = nullptr) const;
    // A fault a suite's case expects: its time, and the expectations against its error document; the
    // response schema does not describe that document.
    QStringList checkFault(const QByteArray& errorDocument, qint64 durationMs) const;

private:
    QStringList timeProblems(qint64 durationMs) const;
    QStringList unmetExpectations(const QByteArray& document) const;
};

// Each problem of the report a line: what was checked against which schema, where, the message.
QStringList problemLines(const QString& checked, const SchemaValidator& validator,
                         const ValidationReport& report);

} // namespace qev::checks
