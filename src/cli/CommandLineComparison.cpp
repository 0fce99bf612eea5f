/*
 * Compares two XML documents as XML and turns the outcome into output and an exit status. Both
 * documents are loaded and compared before the first byte is printed, the differences going to
 * standard output and messages to standard error. A CompareError from loading or comparing ends
 * the run with status 2.
 */
#include "cli/CommandLineComparison.h"

#include "cli/ComparedDocument.h"
#include "compare/CompareError.h"
#include "compare/XmlComparison.h"

#include <cstdio>

namespace qev::cli {
namespace {

enum ExitStatus { kSame = 0, kDiffer = 1, kUnreadable = 2 };

} // namespace

int runComparison(const CompareOptions& options) {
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
        // The total also counts differences past maxReported: with 250 found and 100 kept, 100
        // lines are printed and this note gives both numbers.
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
