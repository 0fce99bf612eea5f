// Fuzz target: two documents compared as XML, and the positions of the report found in their texts.
// The input is the first document, a NUL byte and the second; the bytes before the NUL, up to a
// newline, may also name paths that do not count ("//Stamp /a/@id\n<a>...").
#include "compare/CompareError.h"
#include "compare/PositionOffsets.h"
#include "compare/XmlComparison.h"

#include <QByteArray>
#include <QStringList>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype nul = input.indexOf('\0');
    QByteArray first = nul < 0 ? input : input.left(nul);
    const QByteArray second = nul < 0 ? input : input.mid(nul + 1);
    using namespace qev::compare;
    CompareOptions options;
    options.maxReported = 50;
    if (first.startsWith('/')) {
        const qsizetype end = first.indexOf('\n');
        try {
            options.ignored =
                IgnoredPaths(QString::fromUtf8(first.left(end)).split(u' ', Qt::SkipEmptyParts));
        } catch (const CompareError&) {
            return 0;
        }
        first = end < 0 ? QByteArray() : first.mid(end + 1);
    }
    try {
        const ComparisonResult result =
            compareXml(XmlSource::fromBytes(first, QStringLiteral("a")),
                       XmlSource::fromBytes(second, QStringLiteral("b")), options);
        std::vector<DocumentPosition> inFirst;
        std::vector<DocumentPosition> inSecond;
        for (const XmlDifference& d : result.differences) {
            inFirst.push_back(d.firstPosition);
            inSecond.push_back(d.secondPosition);
            (void)firstValueText(d);
            (void)secondValueText(d);
        }
        for (const qsizetype at : offsetsOf(first, inFirst))
            (void)startTagEnd(first, at);
        for (const qsizetype at : offsetsOf(second, inSecond))
            (void)startTagEnd(second, at);
    } catch (const CompareError&) {
        // A document that is no XML is a clear failure.
    }
    return 0;
}
