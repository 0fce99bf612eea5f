/*
 * Writes a run as JUnit XML: a testsuites root with one testsuite, which holds a testcase per
 * result. The functions share one QXmlStreamWriter and add to whatever element is open, so
 * attributes must be written before any child or text, and each start needs its end. The file
 * reaches its path only on commit, after the writer has reported no error.
 */
#include "suite/report/JUnitReport.h"

#include "suite/SuiteError.h"
#include "suite/report/ReportText.h"

#include <QSaveFile>
#include <QSysInfo>
#include <QXmlStreamWriter>

namespace qev::suite {
namespace {

// CI servers read the time stamp as Ant writes it: local to the run's zone, which here is UTC.
QString timestampText(const QDateTime& started) {
    // A run without a valid start takes the present time, so the attribute is not left empty. A
    // start of 14:05:09 in a zone two hours ahead is written as 12:05:09.
    const QDateTime when = started.isValid() ? started : QDateTime::currentDateTimeUtc();
    return when.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
}

// The JUnit schema strict importers use allows a count of skipped cases on a testsuite only.
enum class CountsOf { Suites, Suite };

// Both levels get the same totals, as the root holds a single suite. The element must still be
// open for attributes.
void writeCounts(QXmlStreamWriter& xml, const RunTotals& totals, CountsOf of) {
    xml.writeAttribute(QStringLiteral("tests"), QString::number(totals.total()));
    xml.writeAttribute(QStringLiteral("failures"), QString::number(totals.failed));
    xml.writeAttribute(QStringLiteral("errors"), QString::number(totals.errors));
    if (of == CountsOf::Suite)
        xml.writeAttribute(QStringLiteral("skipped"), QString::number(totals.skipped));
    xml.writeAttribute(QStringLiteral("time"), secondsText(totals.seconds));
}

// The writer escapes markup itself, but XML 1.0 cannot hold most control characters even escaped,
// so readableText has to replace them first.
void writeOutcome(QXmlStreamWriter& xml, const QString& element, const QString& message, const QString& type,
                  const QString& text) {
    xml.writeStartElement(element);
    xml.writeAttribute(QStringLiteral("message"), readableText(message));
    xml.writeAttribute(QStringLiteral("type"), type);
    xml.writeCharacters(readableText(text));
    xml.writeEndElement();
}

// A passed case gets no child element, which is how readers know it passed. className is written
// as it is, so the caller hands it over already readable.
void writeCase(QXmlStreamWriter& xml, const CaseResult& result, const QString& className) {
    xml.writeStartElement(QStringLiteral("testcase"));
    xml.writeAttribute(QStringLiteral("name"), readableText(result.testCase.name));
    xml.writeAttribute(QStringLiteral("classname"), className);
    xml.writeAttribute(QStringLiteral("time"), secondsText(result.seconds));
    // Differences win when both kinds occur: 2 differences and 1 failed check give the type
    // "difference" and the message "2 differences, 1 failed check".
    if (result.verdict == Verdict::Fail)
        writeOutcome(xml, QStringLiteral("failure"), failureSummary(result),
                     result.differenceCount > 0 ? QStringLiteral("difference") : QStringLiteral("check"),
                     failureLines(result).join(u'\n'));
    else if (result.verdict == Verdict::Error)
        writeOutcome(xml, QStringLiteral("error"), result.error, QStringLiteral("error"), result.error);
    else if (result.verdict == Verdict::Skipped) {
        xml.writeStartElement(QStringLiteral("skipped"));
        xml.writeAttribute(QStringLiteral("message"), readableText(result.error));
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

} // namespace

void writeJUnitReport(const SuiteReport& report, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw SuiteError(QStringLiteral("Cannot write the report %1: %2").arg(path, file.errorString()));
    // Made readable once, then used for both names, the package and the class name of the cases.
    const QString suiteName = readableText(report.suiteName);
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("testsuites"));
    xml.writeAttribute(QStringLiteral("name"), suiteName);
    writeCounts(xml, report.totals, CountsOf::Suites);

    xml.writeStartElement(QStringLiteral("testsuite"));
    xml.writeAttribute(QStringLiteral("name"), suiteName);
    writeCounts(xml, report.totals, CountsOf::Suite);
    xml.writeAttribute(QStringLiteral("timestamp"), timestampText(report.started));
    const QString host = readableText(QSysInfo::machineHostName());
    xml.writeAttribute(QStringLiteral("hostname"), host.isEmpty() ? QStringLiteral("localhost") : host);
    // Ant's report of several suites names each by a number and a package.
    xml.writeAttribute(QStringLiteral("id"), QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("package"), suiteName);
    // Properties come ahead of the test cases, the order the JUnit schema asks for.
    if (!report.address.isEmpty()) {
        xml.writeStartElement(QStringLiteral("properties"));
        xml.writeStartElement(QStringLiteral("property"));
        xml.writeAttribute(QStringLiteral("name"), QStringLiteral("address"));
        xml.writeAttribute(QStringLiteral("value"), readableText(report.address));
        xml.writeEndElement();
        xml.writeEndElement();
    }
    for (const CaseResult& result : report.results)
        writeCase(xml, result, suiteName);
    xml.writeEndElement();

    xml.writeEndElement();
    xml.writeEndDocument();
    // Failed writes to the file show up in hasError, so it is asked before commit replaces an
    // existing report.
    if (xml.hasError() || !file.commit())
        throw SuiteError(QStringLiteral("Cannot write the report %1: %2").arg(path, file.errorString()));
}

} // namespace qev::suite
