/*
 * Each template's pattern is run on the text the request held at that template's path, and the
 * captured groups become the placeholder values.
 */
#include "mock/RecordedCase.h"

namespace qev::mock {

std::optional<QHash<QString, QString>> templateValues(const RecordedCase& recorded,
                                                      const QHash<QString, QString>& ignoredValues) {
    QHash<QString, QString> values;
    for (const RequestTemplate& t : recorded.templates) {
        const auto found = ignoredValues.constFind(t.path);
        if (found == ignoredValues.constEnd())
            return std::nullopt;
        const QRegularExpressionMatch match = t.pattern.match(*found);
        if (!match.hasMatch())
            return std::nullopt;
        // Group 0 is the whole match, so name i belongs to group i + 1; unnamed placeholders keep
        // their slot.
        for (qsizetype i = 0; i < t.names.size(); ++i)
            if (!t.names[i].isEmpty())
                values.insert(t.names[i], match.captured(static_cast<int>(i + 1)));
    }
    return values;
}

} // namespace qev::mock
