/*
 * Reads behaviour settings from text and combines them. splitWords cuts a line into words, quoted
 * texts included; parseBehaviours walks such words from a given position, each keyword consuming
 * the values after it; overlay lays one set of settings over another. Malformed input throws a
 * MockError whose message tells the user what was expected, so no half-read behaviour is returned.
 */
#include "mock/MockBehaviour.h"

#include "mock/MockError.h"

namespace qev::mock {
namespace {

// Empty, non-numeric or overflowing text leaves ok false and is refused like a number out of
// range. The bounds given must themselves fit an int, because the result is narrowed to one.
int wholeNumber(const QString& text, qint64 low, qint64 high, const QString& what) {
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (!ok || n < low || n > high)
        throw MockError(QStringLiteral("%1 takes a whole number from %2 to %3, not '%4'")
                            .arg(what)
                            .arg(low)
                            .arg(high)
                            .arg(text));
    return static_cast<int>(n);
}

// Returns a reference into the list, so the list must outlive its use. The message says what the
// keyword lacks when the words run out.
const QString& wordAt(const QStringList& words, qsizetype i, const QString& needs) {
    if (i >= words.size())
        throw MockError(needs);
    return words[i];
}

} // namespace

// What the other set gives wins; the rest stays as it is here. The two delay bounds move together,
// so a range never mixes the least of one set with the most of the other.
void MockBehaviour::overlay(const MockBehaviour& other) {
    if (other.delayMaxMs > 0) {
        delayMinMs = other.delayMinMs;
        delayMaxMs = other.delayMaxMs;
    }
    if (other.httpFault)
        httpFault = other.httpFault;
    if (other.soapFault)
        soapFault = other.soapFault;
    if (other.cutBytes)
        cutBytes = other.cutBytes;
    if (other.trickleBytesPerSecond)
        trickleBytesPerSecond = other.trickleBytesPerSecond;
    if (other.failPercent > 0)
        failPercent = other.failPercent;
}

// Must name the same words as the branches of parseBehaviours, which throws on others.
bool isBehaviourKeyword(const QString& word) {
    return word == QLatin1String("delay") || word == QLatin1String("fault") || word == QLatin1String("cut") ||
           word == QLatin1String("trickle") || word == QLatin1String("fail");
}

// Words before `first` are left to the caller. A keyword given twice keeps its last value. Each
// value read moves i on, so the loop's own step lands on the next keyword.
MockBehaviour parseBehaviours(const QStringList& words, qsizetype first) {
    MockBehaviour b;
    for (qsizetype i = first; i < words.size(); ++i) {
        const QString& word = words[i];
        if (word == QLatin1String("delay")) {
            const QString& value =
                wordAt(words, ++i, QStringLiteral("delay needs MS or MIN-MAX, such as delay 100"));
            // The search starts at the second character, so "-5" is not split but refused whole as
            // a number, while "100-250" splits into 100 and 250.
            const qsizetype dash = value.indexOf(u'-', 1);
            if (dash < 0) {
                b.delayMinMs = b.delayMaxMs = wholeNumber(value, 0, kMaxDelayMs, QStringLiteral("delay"));
            } else {
                b.delayMinMs = wholeNumber(value.left(dash), 0, kMaxDelayMs, QStringLiteral("delay"));
                b.delayMaxMs = wholeNumber(value.mid(dash + 1), 0, kMaxDelayMs, QStringLiteral("delay"));
                // Equal bounds pass and mean a fixed delay, the same as a single number.
                if (b.delayMinMs > b.delayMaxMs)
                    throw MockError(
                        QStringLiteral("delay %1: the least delay is larger than the most").arg(value));
            }
        } else if (word == QLatin1String("fault")) {
            const QString& kind =
                wordAt(words, ++i, QStringLiteral("fault needs http CODE or soap CODE \"TEXT\""));
            if (kind == QLatin1String("http")) {
                b.httpFault =
                    wholeNumber(wordAt(words, ++i, QStringLiteral("fault http needs a status code")), 100,
                                599, QStringLiteral("fault http"));
            } else if (kind == QLatin1String("soap")) {
                // Code and text are read in separate statements, since each moves i and their
                // order decides which word is which.
                const QString& code = wordAt(words, ++i, QStringLiteral("fault soap needs CODE \"TEXT\""));
                const QString& text = wordAt(words, ++i, QStringLiteral("fault soap needs CODE \"TEXT\""));
                b.soapFault = SoapFault{code, text};
            } else {
                throw MockError(
                    QStringLiteral("fault takes http CODE or soap CODE \"TEXT\", not '%1'").arg(kind));
            }
        } else if (word == QLatin1String("cut")) {
            b.cutBytes = wholeNumber(wordAt(words, ++i, QStringLiteral("cut needs a count of bytes")), 0,
                                     kMaxCutBytes, QStringLiteral("cut"));
        } else if (word == QLatin1String("trickle")) {
            // Starts at 1, unlike cut: at 0 bytes per second nothing would ever be sent.
            b.trickleBytesPerSecond =
                wholeNumber(wordAt(words, ++i, QStringLiteral("trickle needs bytes per second")), 1,
                            kMaxTrickleBytesPerSecond, QStringLiteral("trickle"));
        } else if (word == QLatin1String("fail")) {
            b.failPercent = wholeNumber(wordAt(words, ++i, QStringLiteral("fail needs a percentage")), 0, 100,
                                        QStringLiteral("fail"));
        } else {
            // A surplus value ends up here too: in "delay 100 200" the 200 is taken for a keyword.
            throw MockError(
                QStringLiteral("unknown behaviour '%1' (delay, fault, cut, trickle or fail)").arg(word));
        }
    }
    return b;
}

QStringList splitWords(const QString& line) {
    QStringList words;
    QString word;
    bool inWord = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'"') {
            // Set by the quote itself, so "" yields an empty word. A quote may also open inside a
            // word: ab"c d"e becomes the one word abc de.
            inWord = true;
            bool closed = false;
            for (++i; i < line.size(); ++i) {
                // Only an escaped quote or backslash loses its backslash; before other characters
                // it stays in the text. Outside quotes a backslash is an ordinary character.
                if (line[i] == u'\\' && i + 1 < line.size() &&
                    (line[i + 1] == u'"' || line[i + 1] == u'\\')) {
                    word += line[++i];
                } else if (line[i] == u'"') {
                    closed = true;
                    break;
                } else {
                    word += line[i];
                }
            }
            if (!closed)
                throw MockError(QStringLiteral("a quoted text is not closed"));
        } else if (c.isSpace()) {
            // Tests the flag rather than the text, which keeps empty quoted words and lets a run
            // of spaces add nothing.
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // The last word has no space after it to end it.
    if (inWord)
        words << word;
    return words;
}

} // namespace qev::mock
