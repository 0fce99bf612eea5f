/*
 * Splits the bytes of a settings file into lines, answers reads from them and changes single lines
 * in place, so that joining the lines again reproduces whatever was not written. Lines before the
 * first header go to preamble_, the others to one block per header. sections_ and the keys of a
 * block are indexes by case-folded name that hold positions in blocks_ and body, so whatever moves
 * an element there must keep them right. Reads go through section and keyLine to decodeValue;
 * writes check the names first and then replace or insert a line.
 */
#include "platform/ini/ProfileDocument.h"

#include "platform/core/Exception.h"
#include "platform/core/TextEncoding.h"
#include "platform/ini/FileReplacer.h"

#include <QFile>

#include <limits>
#include <utility>

namespace qev::ini {
namespace {

// Kept out of the first line's text, as a "[" behind the mark would otherwise not be seen as the
// start of a header. The document remembers it as a flag, and bytes() puts it back.
const QByteArray kByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The result is a view into the same bytes, not a copy; parse relies on that to work out offsets.
// Text made of blanks alone gives an empty view.
QByteArrayView trimmed(QByteArrayView text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isBlank(text[from]))
        ++from;
    while (to > from && isBlank(text[to - 1]))
        --to;
    return text.sliced(from, to - from);
}

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    QString name;              // section or key name, trimmed
    qsizetype valueStart = -1; // for a key line: first byte after "="
};

QString nameOf(QByteArrayView bytes) {
    return text::decodeEightBit(trimmed(bytes));
}

// Sorts one line without its line break. Blank lines, comments, lines without "=" and lines with
// nothing before the "=" stay Other, so they are kept in the document but never found by name.
ParsedLine parse(const QByteArray& line) {
    ParsedLine result;
    const QByteArrayView content = trimmed(line);
    if (content.isEmpty() || content.front() == ';')
        return result;
    // The distance between the two pointers is the number of leading blanks. For "  a = 1" from is
    // 2 and the "=" is found at 4, which leaves "a " to be trimmed to the name.
    const qsizetype from = content.data() - line.constData();
    const qsizetype to = from + content.size();
    if (content.front() == '[') {
        // A section line that lacks its "]" still starts a section named by the rest of the line.
        qsizetype close = line.indexOf(']', from + 1);
        if (close < 0 || close > to)
            close = to;
        result.kind = LineKind::Section;
        // The name ends at the first "]", and what follows on the line is ignored: "[a] b" names
        // the section "a".
        result.name = nameOf(QByteArrayView(line).sliced(from + 1, close - from - 1));
        return result;
    }
    const qsizetype equals = line.indexOf('=', from);
    if (equals < 0 || equals >= to)
        return result;
    result.name = nameOf(QByteArrayView(line).sliced(from, equals - from));
    if (result.name.isEmpty())
        return result;
    result.kind = LineKind::Key;
    result.valueStart = equals + 1;
    return result;
}

// Index entries and lookups must both go through this, or a name would be stored in one form and
// sought in another.
QString folded(QStringView name) {
    return name.toString().toCaseFolded();
}

// True for a value that would not come back unchanged from a plain line. A backslash alone is no
// reason, since decodeValue turns sequences back only between quotes: C:\new is written as it is.
bool needsQuotes(const QString& value) {
    // front() and back() below need at least one character.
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
    // A double quote inside the value needs no escape, because decodeValue removes just the first
    // and the last character.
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

QString decodeValue(QByteArrayView bytes) {
    const QString text = text::decodeEightBit(trimmed(bytes));
    // The size test keeps a lone double quote from serving as both the opening and the closing
    // one; it is returned as text.
    if (text.size() < 2 || text.front() != u'"' || text.back() != u'"')
        return text;
    QString value;
    value.reserve(text.size());
    for (qsizetype i = 1; i < text.size() - 1; ++i) {
        const QChar c = text[i];
        // The character after the backslash must lie before the closing quote. In "a\" with its
        // quotes, size is 4 and the backslash is at 2, so the test fails and the backslash is
        // copied.
        if (c == u'\\' && i + 2 < text.size()) {
            const QChar n = text[i + 1];
            if (n == u'\\' || n == u'r' || n == u'n') {
                value += n == u'\\' ? u'\\' : (n == u'r' ? u'\r' : u'\n');
                // Skipping the second character keeps pairs together: a doubled backslash followed
                // by n gives a backslash and an n, not a line feed.
                ++i;
                continue;
            }
        }
        // A backslash before any other letter lands here and is kept, so \t stays two characters.
        value += c;
    }
    return value;
}

// Accepts a name only if parse would find the same name in the written line. A key with "=" would
// be cut short there, one that starts with "[" or ";" would become a header or a comment, and a
// section name with "]" would end early.
bool writableName(QStringView name, bool isKey) {
    if (name.isEmpty() || name.trimmed().size() != name.size() || name.contains(u'\r') ||
        name.contains(u'\n'))
        return false;
    if (isKey)
        return !name.contains(u'=') && name.front() != u'[' && name.front() != u';';
    return !name.contains(u']');
}

// The line break of new lines: that of the file's first line break, CR LF when it has none.
QByteArray lineBreakOf(const QByteArray& bytes) {
    const qsizetype lf = bytes.indexOf('\n');
    // The first test keeps the index valid when the file begins with a line feed.
    if (lf > 0 && bytes[lf - 1] == '\r')
        return QByteArrayLiteral("\r\n");
    return lf >= 0 ? QByteArrayLiteral("\n") : QByteArrayLiteral("\r\n");
}

} // namespace

ProfileDocument::ProfileDocument() : eol_(QByteArrayLiteral("\r\n")) {
}

ProfileDocument::ProfileDocument(const QByteArray& bytes)
    : byteOrderMark_(bytes.startsWith(kByteOrderMark)), eol_(lineBreakOf(bytes)) {
    qsizetype pos = byteOrderMark_ ? kByteOrderMark.size() : 0;
    Block* block = nullptr;
    // True while the current block is the first of its name. Keys of a repeated section are not
    // indexed, though its lines are kept.
    bool indexed = false;
    while (pos < bytes.size()) {
        Line line;
        const qsizetype lf = bytes.indexOf('\n', pos);
        if (lf < 0) {
            line.text = bytes.sliced(pos);
            pos = bytes.size();
        } else {
            // Without lf > pos an empty line would look at a byte before its own start. In
            // "a\r\nb" the first line is "a" with CR LF, and the next starts at 3.
            const bool crlf = lf > pos && bytes[lf - 1] == '\r';
            line.text = bytes.sliced(pos, (crlf ? lf - 1 : lf) - pos);
            line.eol = crlf ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
            pos = lf + 1;
        }
        // Only the first section of a name counts, and in it only the first line of a key.
        const char first = trimmed(line.text).isEmpty() ? '\0' : trimmed(line.text).front();
        // A cheap look at the first character saves parsing lines that cannot matter: blanks,
        // comments, and keys outside an indexed section. A header is parsed everywhere, as it ends
        // the current block.
        if (first == '[' || (indexed && first != '\0' && first != ';')) {
            const ParsedLine parsed = parse(line.text);
            if (parsed.kind == LineKind::Section) {
                const QString name = folded(parsed.name);
                indexed = !sections_.contains(name);
                if (indexed)
                    sections_.insert(name, int(blocks_.size()));
                blocks_.push_back({std::move(line), {}, {}, -1});
                // Taken anew after each push_back, which may move the blocks and leave an older
                // pointer dangling.
                block = &blocks_.back();
                continue;
            }
            if (parsed.kind == LineKind::Key) {
                const QString name = folded(parsed.name);
                // The line is appended further down, so the present size of body is the position
                // it will get.
                if (!block->keys.contains(name))
                    block->keys.insert(name, int(block->body.size()));
            }
        }
        if (!block) {
            preamble_.push_back(std::move(line));
            continue;
        }
        // Comments count as filled, so a key added later goes below a comment that closes the
        // section.
        if (first != '\0')
            block->lastFilled = int(block->body.size());
        block->body.push_back(std::move(line));
    }
}

ProfileDocument ProfileDocument::read(const QString& path) {
    QFile file(path);
    // A missing file leaves readable_ true, so save() may create it.
    if (!file.exists())
        return {};
    ProfileDocument document;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        if (file.error() == QFileDevice::NoError)
            return ProfileDocument(bytes);
    }
    // Reached when opening or reading failed. Bytes read before an error are dropped rather than
    // taken for the whole file.
    document.readable_ = false;
    return document;
}

ProfileDocument::Section ProfileDocument::section(QStringView name) const {
    const auto block = sections_.constFind(folded(name));
    // The section points into blocks_, which is why adding a section to the document can
    // invalidate it.
    return Section(block == sections_.cend() ? nullptr : &blocks_[std::size_t(*block)]);
}

bool ProfileDocument::containsSection(QStringView name) const {
    return sections_.contains(folded(name));
}

const QByteArray* ProfileDocument::Section::keyLine(QStringView key) const {
    if (!block_)
        return nullptr;
    const auto line = block_->keys.constFind(folded(key));
    return line == block_->keys.cend() ? nullptr : &block_->body[std::size_t(*line)].text;
}

QString ProfileDocument::Section::readString(QStringView key, const QString& defaultValue) const {
    const QByteArray* line = keyLine(key);
    if (!line)
        return defaultValue;
    // Only lines with "=" are indexed, so the search succeeds. The first "=" separates: "a=b=c"
    // has the value "b=c".
    return decodeValue(QByteArrayView(*line).sliced(line->indexOf('=') + 1));
}

int ProfileDocument::Section::readInteger(QStringView key, int defaultValue) const {
    int value = 0;
    // A missing key reads as an empty text, which parseInteger refuses, so missing and malformed
    // values take the same way to the default.
    return parseInteger(readString(key, QString()), value) ? value : defaultValue;
}

bool ProfileDocument::Section::contains(QStringView key) const {
    return keyLine(key) != nullptr;
}

QString ProfileDocument::readString(QStringView section, QStringView key, const QString& defaultValue) const {
    return this->section(section).readString(key, defaultValue);
}

bool ProfileDocument::contains(QStringView section, QStringView key) const {
    return this->section(section).contains(key);
}

// On false, value is left as it was. The sign comes before the prefix, so "-0x10" gives -16, and a
// blank after the sign is refused.
bool ProfileDocument::parseInteger(QStringView text, int& value) {
    text = text.trimmed();
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    int base = 10;
    // Needs a character after the prefix; "0x" alone stays decimal and fails at the "x".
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
        // Checked after every digit, so the 64-bit magnitude cannot overflow however long the text
        // is. The limit is 2147483648, one above the largest int, because "-2147483648" is valid.
        if (magnitude > qint64(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    const qint64 signedValue = negative ? -magnitude : magnitude;
    // Refuses 2147483648 without a minus sign, which the check in the loop lets through.
    if (signedValue > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(signedValue);
    return true;
}

int ProfileDocument::readInteger(QStringView section, QStringView key, int defaultValue) const {
    return this->section(section).readInteger(key, defaultValue);
}

void ProfileDocument::endLastLine() {
    Line* last = nullptr;
    // The last line is the last one in the last block's body, or that block's header when the body
    // is empty; the preamble counts only when there are no blocks.
    if (!blocks_.empty())
        last = blocks_.back().body.empty() ? &blocks_.back().header : &blocks_.back().body.back();
    else if (!preamble_.empty())
        last = &preamble_.back();
    if (last && last->eol.isEmpty())
        last->eol = eol_;
    else if (!last && byteOrderMark_)
        preamble_.push_back({{}, eol_}); // the mark alone counts as a line without a break
}

// Both names are checked before anything changes. A missing section is appended to the document,
// an existing key gets a new value on its own line, and a new key is inserted into its section.
bool ProfileDocument::writeString(QStringView section, QStringView key, const QString& value) {
    if (!writableName(section, false) || !writableName(key, true))
        return false;
    const QString sectionName = folded(section);
    const QString keyName = folded(key);
    const auto found = sections_.constFind(sectionName);
    if (found == sections_.cend()) {
        // Otherwise a file that ends in "a=1" without a line break would continue as "a=1[New]".
        endLastLine();
        // The final 0 is lastFilled: the key line added next is at position 0 of the body.
        Block block{{'[' + section.toUtf8() + ']', eol_}, {}, {}, 0};
        block.body.push_back({key.toUtf8() + '=' + encodeValue(value), eol_});
        block.keys.insert(keyName, 0);
        sections_.insert(sectionName, int(blocks_.size()));
        blocks_.push_back(std::move(block));
        return true;
    }
    Block& block = blocks_[std::size_t(*found)];
    if (const auto line = block.keys.constFind(keyName); line != block.keys.cend()) {
        QByteArray& text = block.body[std::size_t(*line)].text;
        // Keeps the key as the file spells it and the blanks before "=", but not those after it:
        // writing 7 over "Key = 5" gives "Key =7". The line break is not touched.
        text.truncate(text.indexOf('=') + 1);
        text += encodeValue(value);
        return true;
    }
    // A new key ends its section, before any blank lines that close it; the lines after the last
    // filled one are blank, so no key's place moves.
    Line& before = block.lastFilled < 0 ? block.header : block.body[std::size_t(block.lastFilled)];
    // The line before the new one may be the file's last and lack a line break; the two would run
    // together.
    if (before.eol.isEmpty())
        before.eol = eol_;
    const int at = block.lastFilled + 1;
    // With a key, a comment and a blank line in the body, lastFilled is 1, the new key goes to 2
    // and the blank line moves to 3. The insertion may move the lines in memory, so before must
    // not be used after it.
    block.body.insert(block.body.begin() + at, Line{key.toUtf8() + '=' + encodeValue(value), eol_});
    block.keys.insert(keyName, at);
    block.lastFilled = at;
    return true;
}

bool ProfileDocument::writeInteger(QStringView section, QStringView key, int value) {
    return writeString(section, key, QString::number(value));
}

QByteArray ProfileDocument::bytes() const {
    // Every line in file order: once to size the result, once to fill it.
    const auto eachLine = [this](const auto& visit) {
        for (const Line& line : preamble_)
            visit(line);
        for (const Block& block : blocks_) {
            visit(block.header);
            for (const Line& line : block.body)
                visit(line);
        }
    };
    qsizetype size = byteOrderMark_ ? kByteOrderMark.size() : 0;
    eachLine([&size](const Line& line) { size += line.text.size() + line.eol.size(); });
    QByteArray out;
    out.reserve(size);
    if (byteOrderMark_)
        out += kByteOrderMark;
    // Each line brings its own line break, so a file that mixes both kinds keeps its mixture.
    eachLine([&out](const Line& line) {
        out += line.text;
        out += line.eol;
    });
    return out;
}

void ProfileDocument::save(const QString& path) const {
    // A file that exists but could not be read is never replaced: its values would be lost.
    if (!readable_)
        throw Exception(QStringLiteral("Unable to write to %1").arg(path));
    replaceFileContents(path, bytes());
}

} // namespace qev::ini
