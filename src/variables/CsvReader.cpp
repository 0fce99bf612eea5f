/*
 * Reads CSV records byte by byte from a buffer that is refilled in chunks, so a quote, a line end
 * or a character may be split between two reads. The constructor takes the header with
 * readRecord(), and next() takes each row with it and compares the number of fields. Both share
 * the position in the buffer and the line count, so rows come strictly in file order. Errors leave
 * as VariableError, those about the content through fail() with a line number.
 */
#include "variables/CsvReader.h"

#include "variables/VariableError.h"

#include <QSet>

namespace qev::variables {

namespace {

constexpr qint64 kChunkBytes = 64 * 1024;

} // namespace

CsvReader::CsvReader(const QString& path) : path_(path), file_(path) {
    if (!file_.open(QIODevice::ReadOnly))
        throw VariableError(
            QStringLiteral("Cannot read the data file %1: %2").arg(path, file_.errorString()));
    fill();
    if (buffer_.startsWith("\xEF\xBB\xBF"))
        at_ = 3;
    // A file that is empty or holds only line ends leaves columns_ empty and is no error here.
    if (!readRecord(columns_))
        return;
    QSet<QString> seen;
    for (int i = 0; i < columns_.size(); ++i) {
        if (columns_[i].isEmpty())
            fail(rowLine_, QStringLiteral("column %1 of the header has no name").arg(i + 1));
        if (seen.contains(columns_[i]))
            fail(rowLine_, QStringLiteral("the column %1 is named twice").arg(columns_[i]));
        seen.insert(columns_[i]);
    }
}

void CsvReader::fail(int line, const QString& what) const {
    throw VariableError(QStringLiteral("%1, line %2: %3").arg(path_).arg(line).arg(what));
}

bool CsvReader::fill() {
    if (atEnd_)
        return false;
    // Callers come here once every buffered byte is used, so this empties the buffer and it does
    // not grow with the file. Positions from before the call are void.
    buffer_.remove(0, at_);
    at_ = 0;
    const QByteArray more = file_.read(kChunkBytes);
    // An empty read means either a failure or the end of the file; only the error state tells them
    // apart.
    if (more.isEmpty()) {
        if (file_.error() != QFileDevice::NoError)
            throw VariableError(
                QStringLiteral("Cannot read the data file %1: %2").arg(path_, file_.errorString()));
        atEnd_ = true;
        return false;
    }
    buffer_.append(more);
    return true;
}

bool CsvReader::readRecord(QStringList& fields) {
    fields.clear();
    // Empty lines between records are passed over.
    for (;;) {
        if (at_ >= buffer_.size() && !fill())
            return false;
        const char c = buffer_[at_];
        if (c == '\n') {
            ++line_;
            ++at_;
        } else if (c == '\r') {
            // The line is not counted here: in a CRLF pair the line feed that follows counts it.
            ++at_;
        } else {
            break;
        }
    }
    rowLine_ = line_;
    QByteArray field;
    // Not reset between fields, so the limit applies to the fields of a record together.
    qsizetype rowBytes = 0;
    for (;;) {
        // One field.
        field.clear();
        // The result is not needed: at the end of the file the field is simply empty, so a last
        // line "a,b," still yields three fields.
        if (at_ >= buffer_.size())
            fill();
        if (at_ < buffer_.size() && buffer_[at_] == '"') {
            // Kept for the message, because an unclosed quote is noticed only at the end of the
            // file, perhaps many lines later.
            const int openedOn = line_;
            ++at_;
            for (;;) {
                if (at_ >= buffer_.size() && !fill())
                    fail(openedOn, QStringLiteral("a quoted field is not closed"));
                const char c = buffer_[at_++];
                if (c == '"') {
                    // The next byte decides between a closing quote and a doubled one, so it must
                    // be loaded even when this quote ends the chunk.
                    if (at_ >= buffer_.size())
                        fill();
                    if (at_ < buffer_.size() && buffer_[at_] == '"') {
                        field.append('"');
                        ++at_;
                        continue;
                    }
                    break;
                }
                if (c == '\n')
                    ++line_;
                field.append(c);
                if (++rowBytes > kMaxCsvRowBytes)
                    fail(rowLine_, QStringLiteral("the row is longer than %1 bytes").arg(kMaxCsvRowBytes));
            }
            if (at_ >= buffer_.size())
                fill();
            if (at_ < buffer_.size() && buffer_[at_] != ',' && buffer_[at_] != '\n' && buffer_[at_] != '\r')
                fail(line_, QStringLiteral("a quote inside a quoted field must be doubled"));
        } else {
            for (;;) {
                if (at_ >= buffer_.size() && !fill())
                    break;
                const char c = buffer_[at_];
                if (c == ',' || c == '\n' || c == '\r')
                    break;
                if (c == '"')
                    fail(line_, QStringLiteral("a quote in a field that does not begin with one"));
                field.append(c);
                ++at_;
                if (++rowBytes > kMaxCsvRowBytes)
                    fail(rowLine_, QStringLiteral("the row is longer than %1 bytes").arg(kMaxCsvRowBytes));
            }
        }
        // Decoded only when complete, so a multi-byte character split between two chunks stays
        // whole.
        fields.append(QString::fromUtf8(field));
        // What ends the field: a comma, a line end or the end of the file.
        if (at_ >= buffer_.size() && !fill())
            return true;
        const char c = buffer_[at_++];
        if (c == ',')
            continue;
        if (c == '\r') {
            // The line feed of a CRLF may be in the next chunk; left unread, it would be counted
            // as a line of its own.
            if (at_ >= buffer_.size())
                fill();
            if (at_ < buffer_.size() && buffer_[at_] == '\n')
                ++at_;
        }
        ++line_;
        return true;
    }
}

bool CsvReader::next(QStringList& fields) {
    if (!readRecord(fields))
        return false;
    // Counted before the check, so a row refused for its number of fields has a number too. The
    // header is not counted, since the constructor calls readRecord() directly.
    ++rowNumber_;
    if (fields.size() != columns_.size())
        fail(rowLine_,
             QStringLiteral("the row has %1 fields, the header %2").arg(fields.size()).arg(columns_.size()));
    return true;
}

} // namespace qev::variables
