/*
 * Cuts the filter at each "|", takes the parts two by two as description and patterns, and joins
 * each pair again in Qt's form.
 */
#include "platform/ui/FileFilter.h"

namespace qev::ui {
namespace {

QString qtPatterns(const QString& patterns) {
    QStringList out;
    for (QString p : patterns.split(u';', Qt::SkipEmptyParts)) {
        p = p.trimmed();
        if (p == QLatin1String("*.*"))
            p = QStringLiteral("*");
        if (!p.isEmpty())
            out << p;
    }
    return out.join(u' ');
}

// The description without a trailing "(patterns)" that merely repeats the pair's patterns.
QString bareDescription(const QString& description, const QString& patterns) {
    // The patterns must match letter for letter: with "*.a;*.b", a description ending in "(*.a;
    // *.b)" keeps its own parentheses.
    const QString trimmed = description.trimmed();
    const QString written = QStringLiteral("(%1)").arg(patterns.trimmed());
    if (trimmed.endsWith(written))
        return trimmed.left(trimmed.size() - written.size()).trimmed();
    return trimmed;
}

} // namespace

QStringList toNameFilters(const QString& filter) {
    QStringList result;
    const QStringList parts = filter.split(u'|');
    // "A|*.a;*.b|B|*.*" gives "A (*.a *.b)" and "B (*)". A last part without a partner is left
    // out.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns = qtPatterns(parts[i + 1]);
        if (patterns.isEmpty())
            continue;
        QString description = bareDescription(parts[i], parts[i + 1]);
        if (description.isEmpty())
            description = patterns;
        result << QStringLiteral("%1 (%2)").arg(description, patterns);
    }
    return result;
}

} // namespace qev::ui
