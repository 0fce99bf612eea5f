/*
 * Puts differences into words for lists and reports. The kind decides both the caption and which
 * side counts as absent, and values are quoted and escaped so that line breaks in them do not
 * split the line that differenceLine() builds.
 */
#include "compare/XmlDifference.h"

namespace qev::compare {

QString captionOf(DifferenceKind kind) {
    switch (kind) {
    case DifferenceKind::ChangedText:
        return QStringLiteral("changed text");
    case DifferenceKind::ChangedAttribute:
        return QStringLiteral("changed attribute");
    case DifferenceKind::MissingAttribute:
        return QStringLiteral("missing attribute");
    case DifferenceKind::ExtraAttribute:
        return QStringLiteral("extra attribute");
    case DifferenceKind::MissingElement:
        return QStringLiteral("missing element");
    case DifferenceKind::ExtraElement:
        return QStringLiteral("extra element");
    case DifferenceKind::ChangedNamespace:
        return QStringLiteral("changed namespace");
    }
    // Reached only by a value outside the enumeration, which gets an empty caption.
    return {};
}

namespace {

QString quoted(const QString& value) {
    QString out = QStringLiteral("\"");
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'"':
            out += QStringLiteral("\\\"");
            break;
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        default:
            // Other control characters become two hexadecimal digits, padded with a zero: 0x01
            // gives \x01 and 0x1F gives \x1f.
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + u'"';
}

} // namespace

// Goes by the kind, not by an empty string: a value that is present but empty shows as "" and
// stays distinct from (none).
QString firstValueText(const XmlDifference& d) {
    const bool absent = d.kind == DifferenceKind::ExtraElement || d.kind == DifferenceKind::ExtraAttribute;
    return absent ? QStringLiteral("(none)") : quoted(d.first);
}

QString secondValueText(const XmlDifference& d) {
    const bool absent =
        d.kind == DifferenceKind::MissingElement || d.kind == DifferenceKind::MissingAttribute;
    return absent ? QStringLiteral("(none)") : quoted(d.second);
}

// All four parts go in with a single arg() call, so a value containing "%2" is kept literally
// instead of being filled in.
QString differenceLine(const XmlDifference& d) {
    return QStringLiteral("%1: %2: %3 -> %4")
        .arg(d.path, captionOf(d.kind), firstValueText(d), secondValueText(d));
}

} // namespace qev::compare
