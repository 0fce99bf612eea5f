// A data file in CSV (RFC 4180) read a row at a time: a header line names the columns; quoted fields,
// doubled quotes, line breaks inside quotes, CRLF or LF line ends and a UTF-8 byte-order mark. Rows are
// never held: a file of a million rows takes the memory of one.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

namespace qev::variables {

// The longest row (quoted line breaks included) the reader takes.
inline constexpr qsizetype kMaxCsvRowBytes = 16 * 1024 * 1024;

class CsvReader {
public:
    // Opens the file and reads its header. Throws VariableError for a file that cannot be read, a
    // header with an empty or repeated column name, or a broken header line.
    explicit CsvReader(const QString& path);

    const QString& path() const { return path_; }
    // The column names; empty for an empty file.
    const QStringList& columns() const { return columns_; }

    // Reads the next row into `fields`; false at the end of the file. Empty lines are passed over.
    // Throws VariableError naming the file and line of a row whose number of fields differs from the
    // header's, a quote in a field that does not begin with one, a quoted field not closed, or a row
    // longer than kMaxCsvRowBytes.
    bool next(QStringList& fields);
    // The line the last row read begins on, and its number among the rows (1 for the first row after
    // the header).
    int rowLine() const { return rowLine_; }
    qint64 rowNumber() const { return rowNumber_; }

private:
    // Reads one record's fields; false at the end of the file.
    bool readRecord(QStringList& fields);
    bool fill();
    [[noreturn]] void fail(int line, const QString& what) const;

    QString path_;
    QFile file_;
    QByteArray buffer_;
    qsizetype at_ = 0;
    bool atEnd_ = false;
    int line_ = 1;
    int rowLine_ = 0;
    qint64 rowNumber_ = 0;
    QStringList columns_;
};

} // namespace qev::variables
