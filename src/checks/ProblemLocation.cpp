#include "checks/ProblemLocation.h"

#include <algorithm>

namespace qev::checks {
namespace {

bool isNameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

} // namespace

TagOccurrence tagOccurrence(const QByteArray& document, const ValidationProblem& problem) {
    QString step = problem.path.section(u'/', -1);
    if (const qsizetype bracket = step.indexOf(u'['); bracket >= 0)
        step.truncate(bracket);
    if (const qsizetype brace = step.lastIndexOf(u'}'); brace >= 0)
        step.remove(0, brace + 1);
    const QByteArray local = step.toUtf8();
    if (local.isEmpty() || problem.line <= 0)
        return {};
    // The byte the problem points at: its line, then its column (in bytes, as the parser counts).
    qsizetype end = 0;
    for (int line = 1; line < problem.line; ++line) {
        end = document.indexOf('\n', end);
        if (end < 0)
            return {};
        ++end;
    }
    const qsizetype lineEnd = document.indexOf('\n', end);
    end = problem.column > 0 ? end + problem.column : (lineEnd < 0 ? document.size() : lineEnd);
    end = std::min(end, document.size());

    // The last start tag of that name before it, with the prefix the document gives it.
    for (qsizetype at = document.lastIndexOf(local, end - local.size()); at > 0;
         at = document.lastIndexOf(local, at - 1)) {
        const qsizetype after = at + local.size();
        if (after < document.size() && isNameByte(document.at(after)))
            continue;
        qsizetype start = at; // where the qualified name begins
        if (document.at(at - 1) == ':') {
            start = at - 1;
            while (start > 0 && isNameByte(document.at(start - 1)))
                --start;
            if (start == at - 1)
                continue;
        }
        if (start == 0 || document.at(start - 1) != '<')
            continue;
        const qsizetype open = start - 1;
        const QByteArray text = document.mid(open, after - open);
        // Counted as a text search counts it in a view that shows the tags.
        int occurrence = 0;
        for (qsizetype from = 0; (from = document.indexOf(text, from)) >= 0 && from <= open;
             from += text.size())
            ++occurrence;
        return {QString::fromUtf8(text), occurrence};
    }
    return {};
}

} // namespace qev::checks
