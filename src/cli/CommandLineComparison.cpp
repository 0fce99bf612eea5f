#include "cli/CommandLineComparison.h"

#include "cli/ComparedDocument.h"
#include "compare/CompareError.h"
#include "compare/XmlComparison.h"

#include <cstdio>

namespace qev::cli {
namespace {

enum ExitStatus { kSame = 0, kDiffer = 1, kUnreadable = 2 };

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
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + u'"';
}

bool absentInFirst(compare::DifferenceKind kind) {
    return kind == compare::DifferenceKind::ExtraElement || kind == compare::DifferenceKind::ExtraAttribute;
}

bool absentInSecond(compare::DifferenceKind kind) {
    return kind == compare::DifferenceKind::MissingElement ||
           kind == compare::DifferenceKind::MissingAttribute;
}

} // namespace

QString differenceLine(const compare::XmlDifference& d) {
    const QString none = QStringLiteral("(none)");
    return QStringLiteral("%1: %2: %3 -> %4")
        .arg(d.path, compare::captionOf(d.kind), absentInFirst(d.kind) ? none : quoted(d.first),
             absentInSecond(d.kind) ? none : quoted(d.second));
}

int runComparison(const CommandLineOptions& options) {
    try {
        compare::CompareOptions compareOptions;
        compareOptions.ignored = compare::IgnoredPaths(options.ignoredPaths);
        compareOptions.maxReported = options.maxDifferences.value_or(kDefaultDifferences);
        const compare::ComparisonResult result =
            compare::compareXml(comparedDocument(options.firstDocument),
                                comparedDocument(options.secondDocument), compareOptions);
        QByteArray out;
        for (const compare::XmlDifference& difference : result.differences)
            out += differenceLine(difference).toUtf8() + '\n';
        std::fwrite(out.constData(), 1, static_cast<std::size_t>(out.size()), stdout);
        std::fflush(stdout);
        if (result.total > static_cast<qint64>(result.differences.size()))
            std::fprintf(stderr, "qevtester: %lld differences, the first %lld printed\n",
                         static_cast<long long>(result.total),
                         static_cast<long long>(result.differences.size()));
        return result.same() ? kSame : kDiffer;
    } catch (const compare::CompareError& e) {
        std::fprintf(stderr, "qevtester: %s\n", e.message().toLocal8Bit().constData());
        return kUnreadable;
    }
}

} // namespace qev::cli
