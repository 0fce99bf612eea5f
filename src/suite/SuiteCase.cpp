/*
 * Tests a text against the rules for a case name in turn and returns a sentence for the first one
 * broken, or an empty string.
 */
#include "suite/SuiteCase.h"

namespace qev::suite {

QString caseNameProblem(const QString& name) {
    if (name.isEmpty())
        return QStringLiteral("A case needs a name.");
    if (name.startsWith(u'.'))
        return QStringLiteral("A case name cannot begin with a dot: \"%1\".").arg(name);
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\')
            return QStringLiteral("A case name cannot hold a path separator: \"%1\".").arg(name);
        // The two code points are Unicode's line and paragraph separators, which are not in the
        // control category. The message shows "?" instead, so it stays on one line.
        if (c.category() == QChar::Other_Control || c == QChar(0x2028) || c == QChar(0x2029))
            return QStringLiteral("A case name cannot hold a control character: \"%1\".")
                .arg(QString(name).replace(c, u'?'));
    }
    // Counted in bytes, as file systems commonly do: 200 plus the 13 of ".expected.xml" is 213,
    // below the usual limit of 255.
    if (name.toUtf8().size() > 200)
        return QStringLiteral("A case name can be at most 200 bytes long in UTF-8: \"%1\".").arg(name);
    return {};
}

} // namespace qev::suite
