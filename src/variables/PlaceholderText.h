// A text read once into literal pieces and placeholders, then resolved as often as needed:
//   ${name}        the nearest source's value; in XML escaped for where it stands
//   ${xml:name}    the value inserted as markup, checked to be well-formed (XML texts, element text only)
//   ${env:NAME}    the process's environment
//   ${now} ${today} ${uuid} ${random:N} ${seq}   built-in values, when no source defines the name
//   $${            a literal "${"
#pragma once

#include "variables/TextPlace.h"
#include "variables/VariableSources.h"

#include <QString>
#include <vector>

namespace qev::variables {

// How a resolved value is written into the text.
enum class TextKind {
    Plain, // as it is (addresses, checks values)
    Xml    // escaped for element text or an attribute value, as the placeholder stands
};

// Where a placeholder stands in an XML text.
enum class XmlContext { None, Text, Attribute, CData, Comment };

// The longest ${random:N}.
inline constexpr int kMaxRandomDigits = 1000;

class PlaceholderText {
public:
    enum class Kind { Variable, Markup, ProcessEnvironment };

    struct Placeholder {
        Kind kind = Kind::Variable;
        QString name; // without its prefix: "orderId", "HOME", "random:6"
        int line = 1;
        XmlContext context = XmlContext::None;
        int slot = 0; // index of the distinct (kind, name) it shares with other placeholders
    };

    PlaceholderText() = default;
    // Throws VariableError for a placeholder that is not closed, nested, has no name or a name of
    // characters a name may not hold, or stands where no value can go (inside a tag, outside an
    // attribute value), naming it and its place.
    static PlaceholderText parse(const QString& text, TextKind kind, const TextPlace& place);

    bool hasPlaceholders() const { return !placeholders_.empty(); }
    const std::vector<Placeholder>& placeholders() const { return placeholders_; }
    // The distinct names of ${name} placeholders, in order of first appearance.
    QStringList variableNames() const;
    const TextPlace& place() const { return place_; }

    // The text with every placeholder replaced. Throws VariableError for a placeholder no source
    // defines (an unset ${env:NAME} included) or a ${xml:name} value that is not well-formed.
    QString resolve(const VariableSources& sources) const;

private:
    struct Piece {
        qsizetype begin = 0; // literal: a range of source_; placeholder: -1 - its index
        qsizetype length = 0;
    };
    struct Slot {
        Kind kind;
        QString name;
        int firstPlaceholder;
    };

    QString source_;
    TextKind kind_ = TextKind::Plain;
    TextPlace place_ = TextPlace::field({});
    std::vector<Piece> pieces_;
    std::vector<Placeholder> placeholders_;
    std::vector<Slot> slots_;
    qsizetype literalLength_ = 0;

    friend class PlaceholderParser;
};

// A value escaped for where it stands in an XML text.
QString escapeForXml(const QString& value, XmlContext context);

} // namespace qev::variables
