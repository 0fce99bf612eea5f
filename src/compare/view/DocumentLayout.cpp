/*
 * Writes an XML document out again as indented text while it is parsed, noting where requested
 * elements and ignored parts land in that text. Parser events drive it: a start tag is appended
 * without its closing bracket, because whether the element is empty, holds text or holds children
 * shows only later. Text is buffered until the next start or end event decides how it is laid out.
 * Start tags are copied from the UTF-8 source at the position the parser reports, and rebuilt from
 * the parser's data when that fails. A stack of open elements carries what the end event still
 * needs to complete the recorded places.
 */
#include "compare/view/DocumentLayout.h"

#include "compare/CompareError.h"
#include "compare/NameTable.h"
#include "platform/xml/XmlEventParser.h"

#include <cstring>
#include <unordered_map>

namespace qev::compare {
namespace {

constexpr int kIndent = 2;
// The stop is looked at once per this many elements.
constexpr int kStopEvery = 1024;

std::uint64_t keyOf(int line, int column) {
    return std::uint64_t(std::uint32_t(line)) << 32 | std::uint32_t(column);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Byte offsets of start tag positions met in document order, found by walking forward once; counted
// as the parser counts them (lines end at LF, columns in characters).
class PositionCursor {
public:
    explicit PositionCursor(QByteArrayView utf8) : data_(utf8) {
        if (utf8.startsWith("\xEF\xBB\xBF"))
            at_ = 3;
    }
    // -1 when the position lies behind the cursor or outside the text.
    qsizetype offsetOf(int line, int column) {
        // The cursor does not go back, so positions have to be asked for in document order; asking
        // for the same one again is fine.
        if (line < line_ || (line == line_ && column < column_) || column < 1)
            return -1;
        const char* data = data_.data();
        const qsizetype size = data_.size();
        // Whole lines are skipped by searching for LF. When the text has too few lines the cursor
        // stays at the end, and later requests fail too.
        while (at_ < size && line_ < line) {
            const auto* lf = static_cast<const char*>(std::memchr(data + at_, '\n', std::size_t(size - at_)));
            if (!lf) {
                at_ = size;
                return -1;
            }
            at_ = lf - data + 1;
            ++line_;
            column_ = 1;
        }
        // One column is one character: after the lead byte, the UTF-8 continuation bytes
        // (10xxxxxx) are passed over. With a two-byte character first on a line, column 2 is two
        // bytes after the line's start. The walk stops at LF, so a column past the line's end
        // gives -1.
        while (at_ < size && column_ < column && data[at_] != '\n') {
            ++at_;
            while (at_ < size && (static_cast<unsigned char>(data[at_]) & 0xC0) == 0x80)
                ++at_;
            ++column_;
        }
        return line_ == line && column_ == column && at_ < size ? at_ : -1;
    }

private:
    QByteArrayView data_;
    qsizetype at_ = 0;
    int line_ = 1;
    int column_ = 1;
};

// For <a><b>x</b></a> the text is "<a>", "  <b>x</b>" and "</a>" on three lines. A request for b
// then gets tagStart 6, nameEnd 8, tagEnd 9, text [9, 10), end 14 and depth 2.
class Layout : public xml::XmlEventHandler {
public:
    Layout(QByteArrayView utf8, const std::vector<DocumentPosition>& wanted, const IgnoredPaths& ignored,
           std::stop_token stop)
        : source_(utf8), cursor_(utf8), matcher_(ignored, names_), stop_(std::move(stop)) {
        // Results keep the order of the request. A position without a positive line and column is
        // not looked up and stays not found; one asked for twice has both its indexes under the
        // same key.
        out_.places.resize(wanted.size());
        for (std::size_t k = 0; k < wanted.size(); ++k)
            if (wanted[k].line > 0 && wanted[k].column > 0)
                asked_[keyOf(wanted[k].line, wanted[k].column)].push_back(int(k));
        // Laid out, a document of short elements written on one line takes some half as much again
        // (the line breaks and indentation): reserved at once rather than grown by doubling.
        out_.text.reserve(utf8.size() + utf8.size() / 2 + 64);
    }

    // Ends the last line, which turns the index of that line into the number of lines; an empty
    // text keeps 0. The result is moved out, so this can be called once.
    LaidOutDocument finish() {
        if (!out_.text.isEmpty()) {
            out_.text += '\n';
            ++line_;
        }
        out_.lineCount = line_;
        return std::move(out_);
    }

    void startElement(const xml::XmlStartTag& tag) override {
        if (++elements_ % kStopEvery == 0 && stop_.stop_requested())
            throw CompareCancelled();
        // The parent's bracket and any text before this child have to be written before the
        // child's own line begins.
        if (!open_.empty())
            openParent();
        if (!out_.text.isEmpty()) {
            out_.text += '\n';
            ++line_;
        }
        // The element is not on the stack yet, so the stack's size is the number of its ancestors
        // and the root gets no indentation.
        out_.text.append(qsizetype(open_.size()) * kIndent, ' ');
        Open element;
        element.tagStart = out_.text.size();
        element.firstLine = line_;
        attributes_.clear();
        // The source is used only if the position leads to a '<' there; otherwise, or when the tag
        // cannot be copied, it is built from the parser's data.
        const qsizetype raw =
            tag.position.column > 0 ? cursor_.offsetOf(tag.position.line, tag.position.column) : -1;
        if (raw < 0 || source_[raw] != '<' || !copyStartTag(raw, element))
            buildStartTag(tag, element);

        if (!matcher_.isEmpty()) {
            const std::uint32_t local = names_.localId(tag.localName);
            // The position counts siblings of the same local name from 1: children a, b, a get 1,
            // 1, 2. The parent is still on top of the stack here and holds the counts.
            const std::uint32_t position = open_.empty() ? 1 : ++open_.back().childCounts[local];
            path_.push_back({local, position});
            // Being ignored passes down to descendants. The attributes of an ignored element are
            // not listed, as the range recorded at its end covers them.
            element.ignored = inIgnored() || matcher_.matchesElement(path_);
            if (!element.ignored && matcher_.hasAttributePatterns())
                for (const AttributePlace& attribute : attributes_)
                    if (matcher_.matchesAttribute(path_, names_.localId(attribute.localName)))
                        out_.ignored.push_back(attribute.range);
        }
        // Fills in what is known at the start tag; tagEnd, text, end and lastLine follow as the
        // element is closed. Neither way of writing a start tag puts a line break into it, so
        // line_ is still the element's first line.
        if (const auto found = asked_.find(keyOf(tag.position.line, tag.position.column));
            found != asked_.end()) {
            element.asked = found->second;
            for (const int k : element.asked) {
                ElementPlace& place = out_.places[std::size_t(k)];
                place.tagStart = element.tagStart;
                place.nameEnd = element.nameEnd;
                place.firstLine = line_;
                place.depth = int(open_.size()) + 1;
                place.attributes = attributes_;
            }
        }
        // Pushed last, since the steps above take the top of the stack for the parent.
        open_.push_back(std::move(element));
    }

    void endElement() override {
        Open& element = open_.back();
        // Without a child element the start tag is still open. Empty content gives "/>", even
        // where the source wrote a separate end tag; other text is kept on the tag's line with its
        // white space, as it may be the value being compared.
        if (!element.startClosed) {
            if (text_.empty()) {
                out_.text += "/>";
                placeTagEnd(element);
            } else {
                out_.text += '>';
                placeTagEnd(element);
                // The range is measured after escaping, so it fits the laid-out text: "a&b" takes
                // 7 bytes.
                const qsizetype from = out_.text.size();
                appendEscaped(text_);
                for (const int k : element.asked)
                    out_.places[std::size_t(k)].text = {from, out_.text.size()};
                out_.text += "</";
                out_.text.append(element.name.data(), qsizetype(element.name.size()));
                out_.text += '>';
            }
        } else {
            // Text after the last child is written while the element is still on the stack, which
            // gives it the children's indentation; the end tag goes one level further out.
            flushMixedText();
            out_.text += '\n';
            ++line_;
            out_.text.append(qsizetype(open_.size() - 1) * kIndent, ' ');
            out_.text += "</";
            out_.text.append(element.name.data(), qsizetype(element.name.size()));
            out_.text += '>';
        }
        text_.clear();
        for (const int k : element.asked) {
            ElementPlace& place = out_.places[std::size_t(k)];
            place.end = out_.text.size();
            place.lastLine = line_;
            place.hasChildren = element.startClosed;
        }
        // Only the outermost ignored element is recorded. As nothing inside it is added in the
        // meantime, the ignored ranges come out in text order and do not overlap.
        if (element.ignored && (open_.size() < 2 || !open_[open_.size() - 2].ignored)) {
            out_.ignored.push_back({element.tagStart, out_.text.size()});
            out_.ignoredLines.emplace_back(element.firstLine, line_);
        }
        if (!matcher_.isEmpty())
            path_.pop_back();
        // Must stay last: element refers to the entry removed here.
        open_.pop_back();
    }

    // Appends, so text that arrives in several pieces is treated as one.
    void text(std::string_view utf8) override { text_.append(utf8); }

private:
    struct Open {
        std::string name; // as the end tag writes it
        qsizetype tagStart = 0;
        qsizetype nameEnd = 0;
        int firstLine = 0;
        bool startClosed = false; // its '>' is written: it has child elements
        bool ignored = false;
        std::vector<int> asked;                                       // the positions asked for that name it
        std::unordered_map<std::uint32_t, std::uint32_t> childCounts; // for the ignored paths
    };

    bool inIgnored() const { return !open_.empty() && open_.back().ignored; }

    void placeTagEnd(const Open& element) {
        for (const int k : element.asked)
            out_.places[std::size_t(k)].tagEnd = out_.text.size();
    }

    // A child starts: its parent's start tag ends, and text before the child goes on a line of its own.
    void openParent() {
        // Runs for each child, but the bracket and the recorded tagEnd are written for the first
        // one alone.
        Open& parent = open_.back();
        if (!parent.startClosed) {
            parent.startClosed = true;
            out_.text += '>';
            placeTagEnd(parent);
        }
        flushMixedText();
    }

    // Text beside child elements: white space alone is layout and goes; other text gets a line.
    void flushMixedText() {
        // Trims both ends, so "\n  hi \n" becomes a line with "hi". Line breaks within the text
        // stay, and the lines after them are not indented.
        std::size_t from = 0, to = text_.size();
        while (from < to && isBlank(text_[from]))
            ++from;
        while (to > from && isBlank(text_[to - 1]))
            --to;
        if (from < to) {
            out_.text += '\n';
            ++line_;
            out_.text.append(qsizetype(open_.size()) * kIndent, ' ');
            appendEscaped(std::string_view(text_).substr(from, to - from));
        }
        text_.clear();
    }

    void appendEscaped(std::string_view text) {
        for (const char c : text) {
            switch (c) {
            case '&':
                out_.text += "&amp;";
                break;
            case '<':
                out_.text += "&lt;";
                break;
            case '>':
                out_.text += "&gt;";
                break;
            case '\r': // a line break of the view's own, where lines are counted by LF
                out_.text += "&#13;";
                break;
            case '\n':
                // Every LF written has to be counted in line_, or the recorded line numbers drift
                // from the text.
                out_.text += '\n';
                ++line_;
                break;
            default:
                out_.text += c;
            }
        }
    }

    // The start tag at `raw` as written, up to its '>' (or "/>", which the end writes), white space
    // between its parts made one blank and line breaks in values the blanks they stand for.
    bool copyStartTag(qsizetype raw, Open& element) {
        const qsizetype size = source_.size();
        qsizetype p = raw + 1;
        while (p < size && !isBlank(source_[p]) && source_[p] != '/' && source_[p] != '>')
            ++p;
        if (p == raw + 1 || p >= size)
            return false;
        const qsizetype start = out_.text.size();
        // Keeps the prefix, so that the end tag matches the start tag as copied.
        element.name.assign(source_.data() + raw + 1, std::size_t(p - raw - 1));
        out_.text += '<';
        out_.text.append(element.name.data(), qsizetype(element.name.size()));
        element.nameEnd = out_.text.size();
        // Each round copies one attribute; anything unexpected leaves the loop for the rollback
        // below. On success p stands at the tag's end, which is left unwritten.
        for (;;) {
            while (p < size && isBlank(source_[p]))
                ++p;
            if (p >= size)
                break;
            if (source_[p] == '>' || (source_[p] == '/' && p + 1 < size && source_[p + 1] == '>'))
                return true;
            // name = "value"
            const qsizetype nameFrom = p;
            while (p < size && !isBlank(source_[p]) && source_[p] != '=')
                ++p;
            const std::string_view name(source_.data() + nameFrom, std::size_t(p - nameFrom));
            while (p < size && isBlank(source_[p]))
                ++p;
            if (p >= size || source_[p] != '=')
                break;
            ++p;
            while (p < size && isBlank(source_[p]))
                ++p;
            if (p >= size || (source_[p] != '"' && source_[p] != '\''))
                break;
            const char quote = source_[p];
            // Searching for the same quote lets a '>' or the other kind of quote stand inside the
            // value.
            const qsizetype close = source_.indexOf(quote, p + 1);
            if (close < 0)
                break;
            out_.text += ' ';
            AttributePlace attribute;
            attribute.range.start = out_.text.size();
            out_.text.append(name.data(), qsizetype(name.size()));
            out_.text += '=';
            for (qsizetype i = p; i <= close; ++i) {
                // A line break or tab written in a value stands for a blank (CR LF for one).
                const char c = source_[i];
                if (c == '\r' && i + 1 < close && source_[i + 1] == '\n')
                    continue;
                out_.text += c == '\n' || c == '\r' || c == '\t' ? ' ' : c;
            }
            attribute.range.end = out_.text.size();
            // Namespace declarations, xmlns and xmlns:p alike, are copied into the text but not
            // listed as attributes. For p:id the listed name is id.
            const std::size_t colon = name.find(':');
            const std::string_view prefix = colon == std::string_view::npos ? name : name.substr(0, colon);
            if (prefix != "xmlns") {
                attribute.localName =
                    std::string(colon == std::string_view::npos ? name : name.substr(colon + 1));
                attributes_.push_back(std::move(attribute));
            }
            p = close + 1;
        }
        // Not a tag this reader understands: made from the parser's report instead.
        out_.text.truncate(start);
        attributes_.clear();
        return false;
    }

    // Writes local names without prefixes and puts values in double quotes. Line breaks in values
    // become character references, which keeps the tag on one line.
    void buildStartTag(const xml::XmlStartTag& tag, Open& element) {
        element.name.assign(tag.localName);
        out_.text += '<';
        out_.text.append(tag.localName.data(), qsizetype(tag.localName.size()));
        element.nameEnd = out_.text.size();
        for (int i = 0; i < tag.attributeCount; ++i) {
            out_.text += ' ';
            AttributePlace attribute;
            attribute.localName = std::string(tag.attributeLocalName(i));
            attribute.range.start = out_.text.size();
            out_.text.append(attribute.localName.data(), qsizetype(attribute.localName.size()));
            out_.text += "=\"";
            for (const char c : tag.attributeValue(i)) {
                if (c == '"')
                    out_.text += "&quot;";
                else if (c == '&')
                    out_.text += "&amp;";
                else if (c == '<')
                    out_.text += "&lt;";
                else if (c == '\n')
                    out_.text += "&#10;";
                else if (c == '\r')
                    out_.text += "&#13;";
                else
                    out_.text += c;
            }
            out_.text += '"';
            attribute.range.end = out_.text.size();
            attributes_.push_back(std::move(attribute));
        }
    }

    QByteArrayView source_;
    PositionCursor cursor_;
    // Declared before matcher_, which is constructed with it.
    NameTable names_;
    IgnoredPaths::Matcher matcher_;
    std::stop_token stop_;
    std::unordered_map<std::uint64_t, std::vector<int>> asked_;
    LaidOutDocument out_;
    std::vector<Open> open_;
    // Runs parallel to open_, but stays empty when there are no ignored paths.
    std::vector<PathStep> path_;
    std::vector<AttributePlace> attributes_; // of the start tag being written
    std::string text_;                       // of the innermost open element, not yet written
    // The number of LFs written so far, and so the index from 0 of the line being written.
    int line_ = 0;
    qint64 elements_ = 0;
};

} // namespace

LaidOutDocument layOutDocument(const SharedBytes& bytes, QByteArrayView utf8, const QString& name,
                               const std::vector<DocumentPosition>& wanted, const IgnoredPaths& ignored,
                               std::stop_token stop) {
    // The layout lives for this one call: if parsing throws, the partial text is dropped and
    // finish is not reached.
    Layout layout(utf8, wanted, ignored, std::move(stop));
    xml::XmlEventParser::parse(bytes, name, layout);
    return layout.finish();
}

} // namespace qev::compare
