/*
 * Splits a text once into literal runs and placeholders, then fills in values as often as asked.
 * PlaceholderParser records pieces in text order, each placeholder with its line and XML context,
 * and one slot per distinct spelling. resolve() first finds a value for each slot, then walks the
 * pieces and joins the result, escaping values as their context needs. Pieces are offsets into the
 * stored source text, so the two must stay together. Faulty syntax is reported by parse(), a
 * missing or unsuitable value by resolve().
 */
#include "variables/PlaceholderText.h"

#include "platform/xml/XmlDocument.h"
#include "variables/BuiltInValues.h"
#include "variables/VariableError.h"

#include <QHash>
#include <array>
#include <optional>

namespace qev::variables {

namespace {

// Where the scan of an XML text stands between two characters.
enum class XmlState { Text, Tag, Attribute, Comment, CData, Instruction, Declaration };

// A colon is left out on purpose of the syntax: it separates a prefix from the name.
bool isNameCharacter(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.';
}

bool isName(QStringView name) {
    if (name.isEmpty())
        return false;
    for (QChar c : name) {
        if (!isNameCharacter(c))
            return false;
    }
    return true;
}

// At most this much of a faulty placeholder is quoted in its message.
constexpr qsizetype kQuotedLength = 60;

QString quoted(QStringView text) {
    return text.size() > kQuotedLength ? text.left(kQuotedLength).toString() + QStringLiteral("…")
                                       : text.toString();
}

// Must match the prefixes readPlaceholder() recognises: the result is used both to spell a
// placeholder in messages and to build the key that tells slots apart.
QString prefixOf(PlaceholderText::Kind kind) {
    switch (kind) {
    case PlaceholderText::Kind::Markup:
        return QStringLiteral("xml:");
    case PlaceholderText::Kind::ProcessEnvironment:
        return QStringLiteral("env:");
    case PlaceholderText::Kind::Variable:
        break;
    }
    return {};
}

QString spelled(const PlaceholderText::Placeholder& placeholder) {
    return QStringLiteral("${") + prefixOf(placeholder.kind) + placeholder.name + u'}';
}

} // namespace

// The characters that may change the scan's state: every other one is passed over at once.
constexpr auto kMayMatter = [] {
    // Indexed by ASCII code; parse() must rule out codes from 128 up before looking here. A
    // character newly tested in the main loop of parse() has to be added, or the loop will never
    // see it.
    std::array<bool, 128> table{};
    for (char c : {'\n', '$', '<', '>', '"', '\'', '-', '[', ']', '?'})
        table[std::size_t(c)] = true;
    return table;
}();

// Does the scan for one PlaceholderText and writes straight into its fields. It holds references
// to the target and the place, so both must outlive it, and the target must be empty with its
// source and kind already set.
class PlaceholderParser {
public:
    PlaceholderParser(PlaceholderText& out, const TextPlace& place) : out_(out), place_(place) {}

    // Walks the text once. Whenever a sequence is consumed, the index is left on its last
    // character and the loop step moves past it. For XML it also follows just enough of the syntax
    // to know where a placeholder stands; it does not check that the document is well-formed.
    void parse() {
        const QString& text = out_.source_;
        const QChar* s = text.constData();
        const qsizetype n = text.size();
        const bool xml = out_.kind_ == TextKind::Xml;
        qsizetype literalStart = 0;
        int line = 1;
        XmlState state = XmlState::Text;
        QChar quote;
        int declarationDepth = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = s[i].unicode();
            if (c >= 128 || !kMayMatter[c])
                continue;
            // Counted in every XML state. The jumps further down never pass over a line feed,
            // since a placeholder may not contain one, so the line stays right for messages.
            if (c == u'\n') {
                ++line;
                continue;
            }
            if (c == u'$' && i + 1 < n) {
                // The escape is looked for before the placeholder and in each state. In "a$${b}"
                // the literal "a$" ends after the first dollar sign, the second is dropped, and
                // the next literal is "{b}", which gives "a${b}".
                if (s[i + 1] == u'$' && i + 2 < n && s[i + 2] == u'{') {
                    addLiteral(literalStart, i + 1); // one '$'; the '{' starts the next literal
                    literalStart = i + 2;
                    i += 2;
                    continue;
                }
                if (s[i + 1] == u'{') {
                    addLiteral(literalStart, i);
                    i = readPlaceholder(i, line, xml ? contextOf(state) : XmlContext::None);
                    literalStart = i + 1;
                    continue;
                }
            }
            if (!xml)
                continue;
            switch (state) {
            case XmlState::Text:
                if (c == u'<') {
                    // The order of the tests matters: comments and CDATA sections also begin like
                    // a declaration, so that shorter form comes after them.
                    const QStringView rest = QStringView(text).mid(i);
                    if (rest.startsWith(u"<!--")) {
                        state = XmlState::Comment;
                        // Moves to the last dash of the opening, so that its dashes cannot be
                        // taken for part of the closing sequence.
                        i += 3;
                    } else if (rest.startsWith(u"<![CDATA[")) {
                        state = XmlState::CData;
                        // Moves to the last of the nine characters of the opening.
                        i += 8;
                    } else if (rest.startsWith(u"<?")) {
                        state = XmlState::Instruction;
                    } else if (rest.startsWith(u"<!")) {
                        state = XmlState::Declaration;
                        declarationDepth = 0;
                    } else {
                        state = XmlState::Tag;
                    }
                }
                break;
            case XmlState::Tag:
                // A quoted value is a state of its own, so a closing angle bracket inside it does
                // not end the tag.
                if (c == u'"' || c == u'\'') {
                    quote = s[i];
                    state = XmlState::Attribute;
                } else if (c == u'>') {
                    state = XmlState::Text;
                }
                break;
            case XmlState::Attribute:
                // Only the kind of quote that opened the value closes it; the apostrophe in "it's"
                // is plain text between double quotes.
                if (s[i] == quote)
                    state = XmlState::Tag;
                break;
            case XmlState::Comment:
                if (c == u'-' && QStringView(text).mid(i).startsWith(u"-->")) {
                    state = XmlState::Text;
                    i += 2;
                }
                break;
            case XmlState::CData:
                // Each bracket is tried in turn, so a section whose content ends in a bracket is
                // still closed at the right place.
                if (c == u']' && QStringView(text).mid(i).startsWith(u"]]>")) {
                    state = XmlState::Text;
                    i += 2;
                }
                break;
            case XmlState::Instruction:
                if (c == u'?' && i + 1 < n && s[i + 1] == u'>') {
                    state = XmlState::Text;
                    ++i;
                }
                break;
            case XmlState::Declaration:
                // A document type may hold further declarations in square brackets. Their closing
                // angle brackets are passed over while the depth is above 0; the one after the
                // final bracket ends the whole declaration.
                if (c == u'[')
                    ++declarationDepth;
                else if (c == u']')
                    --declarationDepth;
                else if (c == u'>' && declarationDepth <= 0)
                    state = XmlState::Text;
                break;
            }
        }
        // The rest after the last placeholder or escape; for a text without either, this is the
        // whole text as one piece.
        addLiteral(literalStart, n);
    }

private:
    // Places inside markup map to None, which readPlaceholder() refuses in XML. Plain text is
    // given None as well, so that test has to look at the kind of text too.
    static XmlContext contextOf(XmlState state) {
        switch (state) {
        case XmlState::Text:
            return XmlContext::Text;
        case XmlState::Attribute:
            return XmlContext::Attribute;
        case XmlState::Comment:
            return XmlContext::Comment;
        case XmlState::CData:
            return XmlContext::CData;
        case XmlState::Tag:
        case XmlState::Instruction:
        case XmlState::Declaration:
            break;
        }
        return XmlContext::None;
    }

    // Empty runs, as between two adjoining placeholders, leave no piece. The summed length lets
    // resolve() see whether an escape dropped a character, and size its output.
    void addLiteral(qsizetype begin, qsizetype end) {
        if (end <= begin)
            return;
        out_.pieces_.push_back({begin, end - begin});
        out_.literalLength_ += end - begin;
    }

    [[noreturn]] void fail(const QString& what, int line) const {
        throw VariableError(QStringLiteral("%1 at %2").arg(what, place_.describe(line)));
    }

    // Reads the placeholder whose "${" is at `at`; returns the index of its closing brace.
    qsizetype readPlaceholder(qsizetype at, int line, XmlContext context) {
        const QString& text = out_.source_;
        const qsizetype n = text.size();
        qsizetype end = at + 2;
        // The search stops at a line end, so a forgotten brace is reported on its own line instead
        // of swallowing text up to some later brace.
        while (end < n && text[end] != u'}' && text[end] != u'\n') {
            if (text[end] == u'$' && end + 1 < n && text[end + 1] == u'{') {
                // Only for the message: the quotation runs through the next closing brace, or to
                // the end of the text when there is none.
                const qsizetype close = text.indexOf(u'}', end);
                const qsizetype shown = close < 0 ? n : close + 1;
                fail(QStringLiteral(
                         "Nested placeholder %1: a placeholder cannot hold another (write $${ for a "
                         "literal ${)")
                         .arg(quoted(QStringView(text).mid(at, shown - at))),
                     line);
            }
            ++end;
        }
        if (end >= n || text[end] != u'}')
            fail(
                QStringLiteral("Placeholder not closed: %1").arg(quoted(QStringView(text).mid(at, end - at))),
                line);
        const QStringView whole = QStringView(text).mid(at, end + 1 - at);
        const QStringView inside = QStringView(text).mid(at + 2, end - at - 2);

        PlaceholderText::Placeholder placeholder;
        placeholder.line = line;
        placeholder.context = context;
        QStringView name = inside;
        // Prefixes are matched exactly. For "${xml:}" the name is then empty, which isName()
        // refuses below.
        if (inside.startsWith(u"xml:")) {
            placeholder.kind = PlaceholderText::Kind::Markup;
            name = inside.mid(4);
        } else if (inside.startsWith(u"env:")) {
            placeholder.kind = PlaceholderText::Kind::ProcessEnvironment;
            name = inside.mid(4);
        }
        if (inside.isEmpty())
            fail(QStringLiteral("Placeholder without a name: ${}"), line);
        // Without a known prefix, a colon can only belong to "random:N". Such a name skips
        // isName(), which would refuse the colon; "env:a:b" does go there and fails.
        if (placeholder.kind == PlaceholderText::Kind::Variable && inside.contains(u':')) {
            if (!isBuiltInName(inside.toString()))
                fail(QStringLiteral("Unknown placeholder %1 (the prefixes are xml:, env: and random:N with N "
                                    "from 1 to %2)")
                         .arg(quoted(whole))
                         .arg(kMaxRandomDigits),
                     line);
        } else if (!isName(name)) {
            fail(QStringLiteral("Not a placeholder name: %1 (a name holds letters, digits, '_', '-' and '.')")
                     .arg(quoted(whole)),
                 line);
        }
        placeholder.name = name.toString();
        // Comments and CDATA sections have contexts of their own and pass; tag and attribute
        // names, instructions and declarations end here.
        if (out_.kind_ == TextKind::Xml && context == XmlContext::None)
            fail(QStringLiteral(
                     "Placeholder %1 stands inside markup; a value can stand only in element text or "
                     "an attribute value")
                     .arg(whole.toString()),
                 line);
        // Markup is inserted without escaping, so it is allowed only where elements may stand.
        if (placeholder.kind == PlaceholderText::Kind::Markup &&
            (out_.kind_ != TextKind::Xml || context != XmlContext::Text))
            fail(QStringLiteral(
                     "Placeholder %1 inserts markup and can stand only in the element text of an XML "
                     "document")
                     .arg(whole.toString()),
                 line);

        // The prefix is part of the key: "${a}", "${xml:a}" and "${env:a}" get three slots,
        // because they are looked up or checked differently.
        const QString key = prefixOf(placeholder.kind) + placeholder.name;
        auto slot = slotOf_.constFind(key);
        if (slot == slotOf_.cend()) {
            slot = slotOf_.insert(key, int(out_.slots_.size()));
            // The number of placeholders so far is the index this one is about to get, so it must
            // be read before the placeholder is appended below.
            out_.slots_.push_back({placeholder.kind, placeholder.name, int(out_.placeholders_.size())});
        }
        placeholder.slot = slot.value();
        // Placeholders share the list with literals as negative numbers: index 0 is stored as -1,
        // index 2 as -3. The shift by one keeps index 0 apart from a literal that begins at offset
        // 0.
        out_.pieces_.push_back({-1 - qsizetype(out_.placeholders_.size()), 0});
        out_.placeholders_.push_back(std::move(placeholder));
        return end;
    }

    PlaceholderText& out_;
    const TextPlace& place_;
    QHash<QString, int> slotOf_;
};

// The source and kind must be set before the parser runs, as it reads both from the object it
// fills.
PlaceholderText PlaceholderText::parse(const QString& text, TextKind kind, const TextPlace& place) {
    PlaceholderText parsed;
    parsed.source_ = text;
    parsed.kind_ = kind;
    parsed.place_ = place;
    PlaceholderParser(parsed, place).parse();
    return parsed;
}

// Lists the names in order of first appearance. Built-in names are left out because they need no
// source, although resolve() lets a source supply them.
QStringList PlaceholderText::variableNames() const {
    QStringList names;
    for (const Slot& slot : slots_) {
        if (slot.kind != Kind::ProcessEnvironment && !isBuiltInName(slot.name))
            names.append(slot.name);
    }
    return names;
}

QString escapeForXml(const QString& value, XmlContext context) {
    if (context != XmlContext::Text && context != XmlContext::Attribute)
        return value;
    const bool attribute = context == XmlContext::Attribute;
    // Looks for the first character that needs escaping; a value without one is returned as it is,
    // with no new text built. For "a<b" the search stops at 1, "a" is copied and the second loop
    // does the rest.
    qsizetype i = 0;
    for (; i < value.size(); ++i) {
        const char16_t c = value[i].unicode();
        if (c == u'&' || c == u'<' || c == u'>' || c == u'\r' ||
            (attribute && (c == u'"' || c == u'\'' || c == u'\n' || c == u'\t')))
            break;
    }
    if (i == value.size())
        return value;
    QString escaped = value.left(i);
    escaped.reserve(value.size() + 16);
    for (; i < value.size(); ++i) {
        const QChar c = value[i];
        switch (c.unicode()) {
        case u'&':
            escaped += QLatin1String("&amp;");
            break;
        case u'<':
            escaped += QLatin1String("&lt;");
            break;
        case u'>':
            escaped += QLatin1String("&gt;");
            break;
        // An XML parser turns a bare carriage return into a line feed, so it survives only as a
        // character reference.
        case u'\r':
            escaped += QLatin1String("&#13;");
            break;
        case u'"':
            escaped += attribute ? QLatin1String("&quot;") : QLatin1String("\"");
            break;
        case u'\'':
            escaped += attribute ? QLatin1String("&apos;") : QLatin1String("'");
            break;
        // Parsers turn line feeds and tabs in attribute values into spaces; in element text they
        // are kept, so there they need no escape.
        case u'\n':
            escaped += attribute ? QLatin1String("&#10;") : QLatin1String("\n");
            break;
        case u'\t':
            escaped += attribute ? QLatin1String("&#9;") : QLatin1String("\t");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

namespace {

// A value standing as markup must be well-formed element content on its own.
void checkMarkup(const QString& value, const QString& spelledName, const QString& where) {
    try {
        // The enclosing element allows plain text or several elements side by side. A value that
        // closes it and opens another fails too, as a document has one root.
        xml::XmlDocument::parseText(QStringLiteral("<markup>") + value + QStringLiteral("</markup>"),
                                    spelledName);
    } catch (const xml::XmlError& e) {
        throw VariableError(QStringLiteral("The value of %1 at %2 is not well-formed XML: %3")
                                .arg(spelledName, where, e.message()));
    }
}

} // namespace

// Works in two passes: values are found and checked per slot, then the pieces are joined. Any
// failure throws, so the caller never receives a half-filled text.
QString PlaceholderText::resolve(const VariableSources& sources) const {
    // Having no placeholders is not enough: a text with an escaped "$${" has none either, but is
    // one character longer than its literals and must be rebuilt.
    if (placeholders_.empty() && literalLength_ == source_.size())
        return source_;
    // One value per distinct name, looked up once however often it stands in the text.
    struct Resolved {
        QString value;
        bool fresh = false;                            // a new built-in value for each placeholder
        std::array<std::optional<QString>, 2> escaped; // element text, attribute
    };
    std::vector<Resolved> resolved(slots_.size());
    // Read once, so that now and today in one text cannot fall on either side of midnight.
    const QDateTime now = sources.now();
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const Slot& slot = slots_[i];
        const Placeholder& first = placeholders_[std::size_t(slot.firstPlaceholder)];
        const QString where = place_.describe(first.line);
        if (slot.kind == Kind::ProcessEnvironment) {
            // A variable that is set but empty is accepted and gives an empty value; only an unset
            // one is an error.
            if (!qEnvironmentVariableIsSet(slot.name.toLocal8Bit().constData()))
                throw VariableError(
                    QStringLiteral("Undefined placeholder %1 at %2: the environment variable %3 "
                                   "is not set")
                        .arg(spelled(first), where, slot.name));
            resolved[i].value = qEnvironmentVariable(slot.name.toLocal8Bit().constData());
            continue;
        }
        // Sources are asked before the built-ins, so a variable named "today" replaces the
        // built-in one.
        if (const FoundValue found = sources.find(slot.name); found.value) {
            resolved[i].value = found.value->text;
        } else if (slot.kind == Kind::Variable && isBuiltInName(slot.name)) {
            // For uuid and random no value is stored here; the second pass makes one at each
            // placeholder.
            resolved[i].fresh = isFreshEachTime(slot.name);
            if (!resolved[i].fresh)
                resolved[i].value = *builtInValue(slot.name, now, sources.sequence());
        } else {
            throw VariableError(QStringLiteral("Undefined placeholder %1 at %2").arg(spelled(first), where));
        }
        // Checked once per slot, so the message names the place where the placeholder first
        // stands.
        if (slot.kind == Kind::Markup)
            checkMarkup(resolved[i].value, spelled(first), where);
    }

    QString out;
    // Sixteen characters per value is only a guess to save reallocations; longer values still fit.
    out.reserve(literalLength_ + qsizetype(placeholders_.size()) * 16);
    const QChar* source = source_.constData();
    for (const Piece& piece : pieces_) {
        if (piece.begin >= 0) {
            out.append(source + piece.begin, piece.length);
            continue;
        }
        // Undoes the numbering of readPlaceholder(): a begin of -3 is placeholder 2.
        const Placeholder& placeholder = placeholders_[std::size_t(-1 - piece.begin)];
        Resolved& value = resolved[std::size_t(placeholder.slot)];
        // Added without escaping, since these values consist of digits, letters a to f and
        // hyphens.
        if (value.fresh) {
            out += *builtInValue(placeholder.name, now, sources.sequence());
            continue;
        }
        if (placeholder.kind == Kind::Markup || kind_ == TextKind::Plain) {
            out += value.value;
            continue;
        }
        // Character references are not decoded inside a CDATA section, so this sequence cannot be
        // escaped there and the value is refused.
        if (placeholder.context == XmlContext::CData && value.value.contains(QLatin1String("]]>")))
            throw VariableError(
                QStringLiteral("The value of %1 at %2 holds \"]]>\" and cannot stand in a CDATA "
                               "section")
                    .arg(spelled(placeholder), place_.describe(placeholder.line)));
        if (placeholder.context == XmlContext::Text || placeholder.context == XmlContext::Attribute) {
            // Element text and attributes escape differently, so each has its own stored form; a
            // value repeated in one context is escaped once.
            auto& cached = value.escaped[placeholder.context == XmlContext::Text ? 0 : 1];
            if (!cached)
                cached = escapeForXml(value.value, placeholder.context);
            out += *cached;
        } else {
            out += value.value;
        }
    }
    return out;
}

} // namespace qev::variables
