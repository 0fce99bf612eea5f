#include "platform/ini/ProfileFile.h"

#include "platform/core/Exception.h"
#include "platform/ini/FileReplacer.h"

#include <QFile>

#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace qev::ini {
namespace {

struct Line {
    qsizetype start; // first byte of the content
    qsizetype end;   // end of the content, before CR LF or LF
    qsizetype next;  // first byte of the next line
};

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    QString name;              // section or key name, trimmed
    qsizetype valueStart = -1; // for a key line: first byte after "="
};

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::pair<qsizetype, qsizetype> trimmed(const QByteArray& bytes, qsizetype from, qsizetype to) {
    while (from < to && isBlank(bytes[from]))
        ++from;
    while (to > from && isBlank(bytes[to - 1]))
        --to;
    return {from, to};
}

QString nameOf(const QByteArray& bytes, qsizetype from, qsizetype to) {
    const auto [a, b] = trimmed(bytes, from, to);
    return QString::fromUtf8(bytes.constData() + a, b - a);
}

std::vector<Line> splitLines(const QByteArray& bytes) {
    std::vector<Line> lines;
    qsizetype pos = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (pos < bytes.size()) {
        const qsizetype lf = bytes.indexOf('\n', pos);
        if (lf < 0) {
            lines.push_back({pos, bytes.size(), bytes.size()});
            break;
        }
        const qsizetype end = lf > pos && bytes[lf - 1] == '\r' ? lf - 1 : lf;
        lines.push_back({pos, end, lf + 1});
        pos = lf + 1;
    }
    return lines;
}

ParsedLine parse(const QByteArray& bytes, const Line& line) {
    ParsedLine result;
    const auto [from, to] = trimmed(bytes, line.start, line.end);
    if (from == to || bytes[from] == ';')
        return result;
    if (bytes[from] == '[') {
        // A section line that lacks its "]" still starts a section named by the rest of the line.
        qsizetype close = bytes.indexOf(']', from + 1);
        if (close < 0 || close > to)
            close = to;
        result.kind = LineKind::Section;
        result.name = nameOf(bytes, from + 1, close);
        return result;
    }
    const qsizetype equals = bytes.indexOf('=', from);
    if (equals < 0 || equals >= to)
        return result;
    result.name = nameOf(bytes, from, equals);
    if (result.name.isEmpty())
        return result;
    result.kind = LineKind::Key;
    result.valueStart = equals + 1;
    return result;
}

bool sameName(const QString& a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Where a key is, or where it would go.
struct Location {
    std::optional<std::size_t> section; // the section's header line
    std::size_t lastFilled = 0;         // last non-blank line of the section (the header if none)
    std::optional<std::size_t> key;     // the key's line
    qsizetype valueStart = -1;
};

Location locate(const QByteArray& bytes, const std::vector<Line>& lines, QStringView section,
                QStringView key) {
    Location where;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ParsedLine line = parse(bytes, lines[i]);
        if (!where.section) {
            if (line.kind == LineKind::Section && sameName(line.name, section)) {
                where.section = i;
                where.lastFilled = i;
            }
            continue;
        }
        if (line.kind == LineKind::Section)
            break;
        const auto [from, to] = trimmed(bytes, lines[i].start, lines[i].end);
        if (from != to)
            where.lastFilled = i;
        if (line.kind == LineKind::Key && sameName(line.name, key)) {
            where.key = i;
            where.valueStart = line.valueStart;
            return where;
        }
    }
    return where;
}

std::optional<QByteArray> readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

bool needsQuotes(const QString& value) {
    if (value.isEmpty())
        return false;
    const auto blank = [](QChar c) {
        return c == u' ' || c == u'\t';
    };
    return value.contains(u'\r') || value.contains(u'\n') || blank(value.front()) || blank(value.back()) ||
           value.front() == u'"';
}

QByteArray encodeValue(const QString& value) {
    if (!needsQuotes(value))
        return value.toUtf8();
    QString quoted;
    quoted.reserve(value.size() + 8);
    quoted += u'"';
    for (const QChar c : value) {
        if (c == u'\\')
            quoted += u"\\\\";
        else if (c == u'\r')
            quoted += u"\\r";
        else if (c == u'\n')
            quoted += u"\\n";
        else
            quoted += c;
    }
    quoted += u'"';
    return quoted.toUtf8();
}

QString decodeValue(const QByteArray& bytes, qsizetype from, qsizetype to) {
    std::tie(from, to) = trimmed(bytes, from, to);
    const QString text = QString::fromUtf8(bytes.constData() + from, to - from);
    if (text.size() < 2 || text.front() != u'"' || text.back() != u'"')
        return text;
    QString value;
    value.reserve(text.size());
    for (qsizetype i = 1; i < text.size() - 1; ++i) {
        const QChar c = text[i];
        if (c == u'\\' && i + 2 < text.size()) {
            const QChar n = text[i + 1];
            if (n == u'\\' || n == u'r' || n == u'n') {
                value += n == u'\\' ? u'\\' : (n == u'r' ? u'\r' : u'\n');
                ++i;
                continue;
            }
        }
        value += c;
    }
    return value;
}

bool writableName(QStringView name, bool isKey) {
    if (name.isEmpty() || name.trimmed().size() != name.size() || name.contains(u'\r') ||
        name.contains(u'\n'))
        return false;
    if (isKey)
        return !name.contains(u'=') && name.front() != u'[' && name.front() != u';';
    return !name.contains(u']');
}

QByteArray lineBreakOf(const QByteArray& bytes) {
    const qsizetype lf = bytes.indexOf('\n');
    if (lf > 0 && bytes[lf - 1] == '\r')
        return QByteArrayLiteral("\r\n");
    return lf >= 0 ? QByteArrayLiteral("\n") : QByteArrayLiteral("\r\n");
}

} // namespace

ProfileFile::ProfileFile(QString path) : path_(std::move(path)) {
}

QString ProfileFile::readString(QStringView section, QStringView key, const QString& defaultValue) const {
    const std::optional<QByteArray> bytes = readFile(path_);
    if (!bytes)
        return defaultValue;
    const std::vector<Line> lines = splitLines(*bytes);
    const Location where = locate(*bytes, lines, section, key);
    if (!where.key)
        return defaultValue;
    return decodeValue(*bytes, where.valueStart, lines[*where.key].end);
}

bool ProfileFile::parseInteger(QStringView text, int& value) {
    text = text.trimmed();
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        base = 16;
        text = text.mid(2);
    }
    if (text.isEmpty())
        return false;
    qint64 magnitude = 0;
    for (const QChar c : text) {
        const int digit = c >= u'0' && c <= u'9'                 ? c.unicode() - u'0'
                          : base == 16 && c >= u'a' && c <= u'f' ? c.unicode() - u'a' + 10
                          : base == 16 && c >= u'A' && c <= u'F' ? c.unicode() - u'A' + 10
                                                                 : -1;
        if (digit < 0)
            return false;
        magnitude = magnitude * base + digit;
        if (magnitude > qint64(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    const qint64 signedValue = negative ? -magnitude : magnitude;
    if (signedValue > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(signedValue);
    return true;
}

int ProfileFile::readInteger(QStringView section, QStringView key, int defaultValue) const {
    int value = 0;
    return parseInteger(readString(section, key, QString()), value) ? value : defaultValue;
}

void ProfileFile::writeString(QStringView section, QStringView key, const QString& value) const {
    if (!writableName(section, false) || !writableName(key, true))
        throw Exception(QStringLiteral("Unable to write to %1").arg(path_));

    QByteArray bytes;
    if (QFile::exists(path_)) {
        // A file that exists but cannot be read is never replaced: its values would be lost.
        std::optional<QByteArray> old = readFile(path_);
        if (!old)
            throw Exception(QStringLiteral("Unable to write to %1").arg(path_));
        bytes = std::move(*old);
    }
    const QByteArray eol = lineBreakOf(bytes);
    const QByteArray entry = key.toUtf8() + '=' + encodeValue(value);
    const std::vector<Line> lines = splitLines(bytes);
    const Location where = locate(bytes, lines, section, key);

    if (where.key) {
        bytes.replace(where.valueStart, lines[*where.key].end - where.valueStart, encodeValue(value));
    } else if (where.section) {
        const Line& after = lines[where.lastFilled];
        QByteArray insert = entry + eol;
        if (after.next == after.end)
            insert.prepend(eol);
        bytes.insert(after.next, insert);
    } else {
        if (!bytes.isEmpty() && !bytes.endsWith('\n'))
            bytes += eol;
        bytes += '[' + section.toUtf8() + ']' + eol + entry + eol;
    }
    replaceFileContents(path_, bytes);
}

void ProfileFile::writeInteger(QStringView section, QStringView key, int value) const {
    writeString(section, key, QString::number(value));
}

} // namespace qev::ini
