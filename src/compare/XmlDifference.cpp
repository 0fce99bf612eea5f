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
    return {};
}

} // namespace qev::compare
