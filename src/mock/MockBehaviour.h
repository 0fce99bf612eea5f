// How the mock misbehaves on purpose for one answer: a delay, an HTTP or SOAP fault, a connection cut
// after some bytes, an answer trickled out, faults at random. Written at the end of a rule's line or
// as lines of a case's checks file:
//   delay MS | delay MIN-MAX        the answer held back (uniformly between MIN and MAX)
//   fault http CODE                 an HTTP status CODE with an empty body
//   fault soap CODE "TEXT"          a SOAP Fault with faultcode CODE and faultstring TEXT
//   cut BYTES                       the connection closed after BYTES of the answer, headers included
//   trickle BYTES-PER-SECOND        the answer sent at that rate
//   fail PERCENT                    a SOAP Fault in PERCENT of the calls, drawn from --seed
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace qev::mock {

// The largest delay (10 minutes), cut, rate and code the behaviours take (also in the README).
inline constexpr int kMaxDelayMs = 600'000;
inline constexpr int kMaxTrickleBytesPerSecond = 100'000'000;
inline constexpr qint64 kMaxCutBytes = 1'000'000'000;

struct SoapFault {
    QString code;
    QString text;
};

struct MockBehaviour {
    int delayMinMs = 0;
    int delayMaxMs = 0;
    std::optional<int> httpFault;
    std::optional<SoapFault> soapFault;
    std::optional<qint64> cutBytes;
    std::optional<int> trickleBytesPerSecond;
    int failPercent = 0;

    bool isEmpty() const {
        return delayMaxMs == 0 && !httpFault && !soapFault && !cutBytes && !trickleBytesPerSecond &&
               failPercent == 0;
    }
    // The behaviours of `other` that are set win over these.
    void overlay(const MockBehaviour& other);
};

// The words that start a behaviour.
bool isBehaviourKeyword(const QString& word);

// Reads the behaviours of a line's words from `first` on (quoted words kept whole, without their
// quotes). Throws MockError with the reason (the caller adds file and line).
MockBehaviour parseBehaviours(const QStringList& words, qsizetype first = 0);

// A line split into words at blanks; "…" keeps its blanks and loses its quotes, \" and \\ inside it
// stand for the character. Throws MockError for a quote that is not closed.
QStringList splitWords(const QString& line);

} // namespace qev::mock
