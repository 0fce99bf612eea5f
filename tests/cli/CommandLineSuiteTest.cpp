// qevtester --run and --record: cases kept from calls of the demo service, run again, failing,
// updated; each case a line as it ends, the totals last, and the exit status.
#include "DemoServer.h"
#include "checks/SchemaValidator.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qev;
using namespace qev::test;

namespace {

// What one client process left behind. The -1 is no status the tests expect, so an outcome that
// was never filled in cannot pass for a success.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the client to its end and collects both streams. The wait blocks the test, so a test can
// look at the files and the demo's log as soon as this returns.
Outcome runTester(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without these variables the client has no display to connect to and no platform chosen from
    // outside, as on a build machine.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QEV_TESTER_PATH), arguments);
    // Closing the channel gives the client an end of file on its standard input, so a read there
    // cannot wait for ever.
    process.closeWriteChannel();
    // The limit is two minutes. EXPECT does not end the function, so after a timeout the outcome
    // is still returned and the caller's checks report as well.
    EXPECT_TRUE(process.waitForFinished(120000)) << "still running";
    // The streams are decoded differently: standard output as UTF-8, standard error in the local
    // encoding.
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

QString sample(const char* name) {
    return demoSourcePath(QStringLiteral("requests/%1").arg(QLatin1String(name)));
}

// Each test gets a demo service and an empty folder of its own. record() sends a sample to the
// service and keeps the call as files below suite(); run() reads that folder and sends its
// requests to the same service. The two are separate processes that share nothing but these files,
// which is why the tests can edit the files in between to steer the next run.
class CommandLineSuite : public testing::Test {
protected:
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/soap/DUvoRuvozu").arg(demo.port()); }
    QString suite() const { return dir.filePath(QStringLiteral("suite")); }
    Outcome record(const char* request, const QString& name) {
        return runTester({QStringLiteral("--send"), sample(request), QStringLiteral("--to"), url(),
                          QStringLiteral("--record"), suite() + u'/' + name});
    }
    // The extra arguments come after --run and --to. The address is given each time because the
    // demo's port is known only once it is running.
    Outcome run(const QStringList& more = {}) {
        return runTester(QStringList{QStringLiteral("--run"), suite(), QStringLiteral("--to"), url()} + more);
    }

    RunningDemo demo;
    QTemporaryDir dir;
};

} // namespace

// The stages build on each other: record two cases, refuse to record one again, run them, spoil an
// expected document, and update it. Each starts from the files the one before left.
TEST_F(CommandLineSuite, RecordedCallsRunAgainFailWhenChangedAndUpdate) {
    const Outcome recorded = record("CustomerQuery.xml", QStringLiteral("customer"));
    ASSERT_EQ(recorded.exitCode, 0) << recorded.err.toStdString();
    EXPECT_TRUE(recorded.out.contains(QStringLiteral("<RequestType>CustomerQuery</RequestType>")));
    EXPECT_TRUE(recorded.err.contains(QStringLiteral("recorded the case \"customer\"")))
        << recorded.err.toStdString();
    // The request is kept byte for byte, and the expected document is exactly what the client
    // printed. The checks file starts without rules, so at first every difference counts.
    EXPECT_EQ(readFile(suite() + QStringLiteral("/customer.request.xml")),
              readFile(sample("CustomerQuery.xml")));
    EXPECT_EQ(readFile(suite() + QStringLiteral("/customer.expected.xml")), recorded.out.toUtf8());
    EXPECT_EQ(readFile(suite() + QStringLiteral("/customer.checks")), QByteArray());
    ASSERT_EQ(record("Shipment.xml", QStringLiteral("shipment")).exitCode, 0);
    // Two calls are the baseline: the refused recording below must leave the log at this size.
    EXPECT_EQ(demo.waitForLog(2).size(), 2);

    // Kept already: nothing is sent.
    const Outcome again = record("Shipment.xml", QStringLiteral("shipment"));
    EXPECT_EQ(again.exitCode, 2);
    EXPECT_TRUE(again.err.contains(QStringLiteral("exists already"))) << again.err.toStdString();
    EXPECT_EQ(demo.log().size(), 2);

    // The time stamp of the answer changes from call to call: it does not count once the checks say so.
    writeFile(suite() + QStringLiteral("/customer.checks"), "ignore //Timestamp\nexpect //Status=OK\n");
    writeFile(suite() + QStringLiteral("/shipment.checks"), "ignore //Timestamp\n");
    const Outcome passed = run();
    EXPECT_EQ(passed.exitCode, 0) << passed.out.toStdString() << passed.err.toStdString();
    // Three lines are the two cases and the totals. SkipEmptyParts drops the empty piece that
    // split() gives after the final line break.
    const QStringList lines = passed.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << passed.out.toStdString();
    // Either case may come first, so the pattern accepts both names. The time has three decimals,
    // as in "PASS  customer  0.012 s".
    EXPECT_TRUE(
        lines[0].contains(QRegularExpression(QStringLiteral("^PASS  (customer|shipment)  \\d+\\.\\d{3} s$"))))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("2 cases: 2 passed, 0 failed, 0 errors in ")))
        << lines[2].toStdString();
    EXPECT_TRUE(passed.err.isEmpty()) << passed.err.toStdString();

    // A changed value and a missing element: the case fails with its differences below it.
    const QString expectedPath = suite() + QStringLiteral("/customer.expected.xml");
    const QByteArray kept = readFile(expectedPath);
    QByteArray changed = kept;
    // The expected document is changed, not the answer. The service still answers C-1001 and sends
    // a Status, so the report reads "C-9999" -> "C-1001", expected before found, and calls Status
    // an extra element.
    changed.replace("<Value>C-1001</Value>", "<Value>C-9999</Value>").replace("<Status>OK</Status>", "");
    writeFile(expectedPath, changed);
    // With two cases running at once their order is open, so the case lines are searched for in
    // the whole output rather than by position.
    const Outcome failed = run({QStringLiteral("--parallel"), QStringLiteral("2")});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(failed.out.contains(QStringLiteral("FAIL  customer  "))) << failed.out.toStdString();
    EXPECT_TRUE(failed.out.contains(
        QStringLiteral("    /Response/CustomerQueryResponse/Field[1]/Value: changed text: "
                       "\"C-9999\" -> \"C-1001\"\n")))
        << failed.out.toStdString();
    EXPECT_TRUE(
        failed.out.contains(QStringLiteral("    /Response/CustomerQueryResponse/Status: extra element: ")))
        << failed.out.toStdString();
    EXPECT_TRUE(failed.out.contains(QStringLiteral("PASS  shipment  "))) << failed.out.toStdString();
    EXPECT_TRUE(failed.out.endsWith(QStringLiteral("\n")));
    // The output ends with a line break, so section -1 is empty and -2 is the last line: for
    // "a\nb\n" it is "b". That line has to be the totals.
    EXPECT_TRUE(failed.out.section(u'\n', -2, -2)
                    .startsWith(QStringLiteral("2 cases: 1 passed, 1 failed, 0 errors")));

    // --update keeps the answer of the case that differed, and says so; the next run passes.
    const Outcome updated = run({QStringLiteral("--update")});
    // The update does not turn the run into a success: the case did differ from the document it
    // was compared with, so the status is still 1.
    EXPECT_EQ(updated.exitCode, 1);
    EXPECT_TRUE(updated.out.contains(QStringLiteral("    updated %1\n").arg(expectedPath)))
        << updated.out.toStdString();
    EXPECT_TRUE(updated.out.contains(QStringLiteral("; 1 expected documents updated\n")))
        << updated.out.toStdString();
    EXPECT_TRUE(readFile(expectedPath).contains("<Value>C-1001</Value>"));
    // The updated document holds the time stamp of the updating call. This run passes because
    // customer.checks still ignores Timestamp.
    EXPECT_EQ(run().exitCode, 0);
}

// The number of calls at the end covers the whole test. A step added or taken out that sends a
// request changes it.
TEST_F(CommandLineSuite, ErrorsFiltersShardsAndUsage) {
    // Three names for the same request: two share the prefix "a-", which the filters below tell
    // apart from "b-one". Three cases also split unevenly over two shards.
    for (const char* name : {"a-one", "a-two", "b-one"})
        ASSERT_EQ(record("OrderStatus.xml", QString::fromUtf8(name)).exitCode, 0);
    for (const char* name : {"a-one", "a-two", "b-one"})
        writeFile(suite() + u'/' + QString::fromUtf8(name) + QStringLiteral(".checks"),
                  "ignore //Timestamp\n");

    // The reports name the cases run, in the order of their names.
    const QString junit = dir.filePath(QStringLiteral("report.xml"));
    const QString html = dir.filePath(QStringLiteral("report.html"));
    // The pattern a-* picks a-one and a-two. Further down, "b-" and "c-" have no wildcard and
    // still find b-one and c-lost, so the filter does not ask for the full name.
    const Outcome filtered = run({QStringLiteral("--filter"), QStringLiteral("a-*"),
                                  QStringLiteral("--junit"), junit, QStringLiteral("--html"), html});
    EXPECT_EQ(filtered.exitCode, 0) << filtered.out.toStdString();
    EXPECT_TRUE(filtered.out.contains(QStringLiteral("PASS  a-one"))) << filtered.out.toStdString();
    EXPECT_TRUE(filtered.out.contains(QStringLiteral("PASS  a-two")));
    EXPECT_FALSE(filtered.out.contains(QStringLiteral("b-one")));
    const QByteArray report = readFile(junit);
    EXPECT_LT(report.indexOf("<testcase name=\"a-one\""), report.indexOf("<testcase name=\"a-two\""));
    // indexOf() gives -1 for a missing text, so the comparison above would also hold without
    // a-one. This line rules that out.
    EXPECT_TRUE(report.indexOf("<testcase name=\"a-one\"") > 0) << report.toStdString();
    EXPECT_FALSE(report.contains("b-one"));
    EXPECT_TRUE(readFile(html).contains("a-two"));
    // A report that cannot be written: named, exit status 2, the run's lines all the same.
    const Outcome unwritten =
        run({QStringLiteral("--filter"), QStringLiteral("b-"), QStringLiteral("--junit"), dir.path()});
    // The report's path is an existing folder, which cannot be opened as a file to write. The case
    // itself passes, so the 2 comes from the report alone.
    EXPECT_EQ(unwritten.exitCode, 2);
    EXPECT_TRUE(unwritten.out.contains(QStringLiteral("PASS  b-one"))) << unwritten.out.toStdString();
    EXPECT_TRUE(unwritten.err.contains(dir.path())) << unwritten.err.toStdString();
    QStringList shardLines;
    for (const char* shard : {"1/2", "2/2"}) {
        const Outcome part = run({QStringLiteral("--shard"), QString::fromUtf8(shard)});
        EXPECT_EQ(part.exitCode, 0);
        // The filter is case-sensitive: it keeps the "PASS" lines and drops the totals, which say
        // "passed".
        shardLines << part.out.split(u'\n', Qt::SkipEmptyParts).filter(QStringLiteral("PASS"));
    }
    // The shards split three cases between them, so their lines together must number three again.
    EXPECT_EQ(shardLines.size(), 3) << shardLines.join(u'\n').toStdString();
    // With three cases, the fifth of five shards has nothing to run. That counts as a success, so
    // a build with more shards than cases does not fail, unlike a suite folder with no cases,
    // which ends with 2 below.
    const Outcome empty = run({QStringLiteral("--shard"), QStringLiteral("5/5")});
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_TRUE(empty.out.startsWith(QStringLiteral("0 cases: 0 passed"))) << empty.out.toStdString();

    // A case without its expected document cannot run: an error, exit status 1.
    writeFile(suite() + QStringLiteral("/c-lost.request.xml"), readFile(sample("OrderStatus.xml")));
    const Outcome lost = run({QStringLiteral("--filter"), QStringLiteral("c-")});
    EXPECT_EQ(lost.exitCode, 1);
    // The filter leaves c-lost as the only case, so its line is the first of the output. The
    // details must name the document that is absent.
    EXPECT_TRUE(lost.out.startsWith(QStringLiteral("ERROR c-lost  "))) << lost.out.toStdString();
    EXPECT_TRUE(lost.out.contains(QStringLiteral("c-lost.expected.xml"))) << lost.out.toStdString();
    EXPECT_TRUE(lost.out.contains(QStringLiteral("1 cases: 0 passed, 0 failed, 1 errors")))
        << lost.out.toStdString();

    const QString missing = dir.filePath(QStringLiteral("no-suite"));
    const Outcome unreadable = runTester({QStringLiteral("--run"), missing});
    EXPECT_EQ(unreadable.exitCode, 2);
    EXPECT_TRUE(unreadable.err.contains(missing)) << unreadable.err.toStdString();
    // The folder exists but holds no case, which is refused just like a missing folder.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("empty"))));
    EXPECT_EQ(runTester({QStringLiteral("--run"), dir.filePath(QStringLiteral("empty"))}).exitCode, 2);

    const QString request = sample("OrderStatus.xml");
    // Each entry is a full command line and a part of the message it must cause. The pair --run
    // and --send is tried in both orders with the same message. The values just miss what is
    // allowed: shard 3/2 has K above N, and "[a" is a pattern whose bracket is not closed.
    const struct {
        QStringList arguments;
        const char* said;
    } usage[] = {
        {{QStringLiteral("--run"), suite(), QStringLiteral("--send"), request},
         "--run cannot go with --send"},
        {{QStringLiteral("--send"), request, QStringLiteral("--run"), suite()},
         "--run cannot go with --send"},
        {{QStringLiteral("--run"), suite(), QStringLiteral("--show"), QStringLiteral("3")},
         "--run cannot go with"},
        {{QStringLiteral("--run"), suite(), QStringLiteral("--filter"), QStringLiteral("[a")}, "--filter"},
        {{QStringLiteral("--send"), request, QStringLiteral("--update")}, "go with --run"},
        {{QStringLiteral("--run"), suite(), QStringLiteral("--shard"), QStringLiteral("3/2")},
         "--shard takes K/N"},
        {{QStringLiteral("--run"), suite(), QStringLiteral("--shard"), QStringLiteral("x")},
         "--shard takes K/N"},
        {{QStringLiteral("--run"), suite(), QStringLiteral("--parallel"), QStringLiteral("257")},
         "--parallel takes"},
        {{QStringLiteral("--run"), suite(), QStringLiteral("--expect"), QStringLiteral("//x")},
         "go with --send"},
        {{QStringLiteral("--run"), suite(), QStringLiteral("--repeat"), QStringLiteral("2")},
         "go with --send"},
        {{QStringLiteral("--send"), request, QStringLiteral("--record"), QStringLiteral("name")},
         "SUITE/NAME"},
        {{QStringLiteral("--send"), request, QStringLiteral("--record"),
          suite() + QStringLiteral("/.hidden")},
         "cannot begin with a dot"},
        {{QStringLiteral("--send"), request, QStringLiteral("--record"), suite() + QStringLiteral("/x"),
          QStringLiteral("--repeat"), QStringLiteral("2")},
         "--record keeps one call"},
        {{QStringLiteral("--run"), suite(), QStringLiteral("--record"), suite() + QStringLiteral("/x")},
         "--record goes with --send"},
    };
    for (const auto& c : usage) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        // runTester() is called directly because run() would put its own --run and --to in front
        // of the arguments.
        const Outcome refused = runTester(c.arguments);
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_TRUE(refused.err.contains(QLatin1String(c.said))) << refused.err.toStdString();
        // A command line that is refused also shows the usage, not just the reason.
        EXPECT_TRUE(refused.err.contains(QStringLiteral("Usage: "))) << refused.err.toStdString();
    }
    // 3 recordings, 2 calls for a-*, 1 for b-one and 3 over the two shards make 9. The empty
    // shard, the case without its expected document and the refused command lines add none.
    EXPECT_EQ(demo.waitForLog(9).size(), 9); // the records, the filtered runs and both shards
}

// A run that passes, fails and cannot run a case: its JUnit report is of the form CI servers read and
// counts them, its page lists them with the failure's differences.
TEST_F(CommandLineSuite, ReportsOfARunWithEveryVerdict) {
    // One case for each verdict: customer will fail, shipment passes, and lost, added below as a
    // bare request, cannot run.
    ASSERT_EQ(record("CustomerQuery.xml", QStringLiteral("customer")).exitCode, 0);
    ASSERT_EQ(record("Shipment.xml", QStringLiteral("shipment")).exitCode, 0);
    for (const char* name : {"/customer.checks", "/shipment.checks"})
        writeFile(suite() + QLatin1String(name), "ignore //Timestamp\nignore //Summary/Period\n");
    const QString expectedPath = suite() + QStringLiteral("/customer.expected.xml");
    // In the XML file the new value is escaped, so the client reads it as C-<&>9. These characters
    // show whether the reports escape text once more on writing; the checks below look for exactly
    // one level of escaping.
    writeFile(expectedPath,
              readFile(expectedPath).replace("<Value>C-1001</Value>", "<Value>C-&lt;&amp;&gt;9</Value>"));
    writeFile(suite() + QStringLiteral("/lost.request.xml"), readFile(sample("OrderStatus.xml")));

    const QString junit = dir.filePath(QStringLiteral("report.xml"));
    const QString html = dir.filePath(QStringLiteral("report.html"));
    const Outcome outcome = run({QStringLiteral("--junit"), junit, QStringLiteral("--html"), html});
    EXPECT_EQ(outcome.exitCode, 1) << outcome.out.toStdString() << outcome.err.toStdString();

    // The schema settles the form of the report, the checks after it the content.
    const checks::ValidationReport validation =
        checks::SchemaValidator::compile(QStringLiteral(QEV_JUNIT_XSD))->validateFile(junit);
    EXPECT_TRUE(validation.valid()) << readFile(junit).toStdString();
    const QByteArray report = readFile(junit);
    // The three cases are counted once each: one failure, one error, and the passing case only in
    // the total. The name is that of the suite's folder.
    EXPECT_TRUE(report.contains("<testsuite name=\"suite\" tests=\"3\" failures=\"1\" errors=\"1\" "))
        << report.toStdString();
    EXPECT_TRUE(report.contains("<property name=\"address\" value=\"" + url().toUtf8() + "\"/>"));
    EXPECT_TRUE(report.contains("<failure message=\"1 difference\" type=\"difference\">"
                                "/Response/CustomerQueryResponse/Field[1]/Value: changed text: "
                                "&quot;C-&lt;&amp;&gt;9&quot; -&gt; &quot;C-1001&quot;</failure>"))
        << report.toStdString();
    EXPECT_TRUE(report.contains("<error message=\"")) << report.toStdString();
    EXPECT_TRUE(report.contains("lost.expected.xml")) << report.toStdString();

    const QByteArray page = readFile(html);
    EXPECT_TRUE(page.contains("<span class=\"count\">1</span><span class=\"label\">passed</span>"));
    // Each case has one row in the page whatever its verdict, so the case that could not run is
    // listed too.
    EXPECT_EQ(page.count("<tr class=\"case "), 3);
    // The expected value stands in the first cell and the found one in the second, the same order
    // as in the text report.
    EXPECT_TRUE(page.contains("<td class=\"expected\">&quot;C-&lt;&amp;&gt;9&quot;</td>"
                              "<td class=\"found\">&quot;C-1001&quot;</td>"))
        << page.toStdString();
}

namespace {

// Copies the files directly in the folder, not its subfolders, and makes the target with its
// parents. ASSERT_TRUE needs a function returning void and leaves only this one: after a failed
// copy the calling test goes on.
void copyFolder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(from + u'/' + name, to + u'/' + name)) << name.toStdString();
}

} // namespace

TEST_F(CommandLineSuite, AFlowWhoseStepFailsSkipsTheRestAndDataRowsRunEach) {
    // The demo suite's session flow and data-driven case, and a copy of the flow whose first query names a
    // session that does not exist: the service refuses it, and the two steps after it are skipped.
    copyFolder(demoSourcePath(QStringLiteral("suite/session")), suite() + QStringLiteral("/session"));
    copyFolder(demoSourcePath(QStringLiteral("suite/lookup")), suite() + QStringLiteral("/lookup"));
    // The target folder exists by now because copyFolder() made it as the parent of session.
    QFile::copy(demoSourcePath(QStringLiteral("suite/variables")), suite() + QStringLiteral("/variables"));
    copyFolder(demoSourcePath(QStringLiteral("suite/session")), suite() + QStringLiteral("/broken"));
    const QString query = suite() + QStringLiteral("/broken/2-Query.request.xml");
    // The placeholder gives way to a fixed text, so the query no longer uses the session opened in
    // the first step. The service still answers, which makes the step a FAIL rather than an ERROR.
    writeFile(query, readFile(query).replace("${session}", "no-such-session"));

    const QString junit = dir.filePath(QStringLiteral("report.xml"));
    const Outcome outcome =
        run({QStringLiteral("--parallel"), QStringLiteral("4"), QStringLiteral("--junit"), junit});
    EXPECT_EQ(outcome.exitCode, 1) << outcome.out.toStdString() << outcome.err.toStdString();
    QStringList verdicts;
    // Only lines that begin with a verdict count; the indented details below a case do not match.
    // Verdict and name are swapped, so "PASS  session/1-Open  0.012 s" becomes "session/1-Open
    // PASS", and sorting puts the steps of a flow together however the parallel run mixed them.
    for (const QString& line : outcome.out.split(u'\n'))
        if (const auto match =
                QRegularExpression(QStringLiteral("^(PASS|FAIL|ERROR|SKIP) +(\\S+)")).match(line);
            match.hasMatch())
            verdicts << match.captured(2) + u' ' + match.captured(1);
    verdicts.sort();
    // The 13 cases are four steps of session, four of broken and five rows of lookup, each row a
    // case with its name in brackets. The untouched session flow passes beside the broken copy, so
    // a failed step stops only its own flow.
    EXPECT_EQ(verdicts,
              (QStringList{"broken/1-Open PASS", "broken/2-Query FAIL", "broken/3-Query SKIP",
                           "broken/4-Close SKIP", "lookup[centre]/Customer PASS",
                           "lookup[east]/Customer PASS", "lookup[north]/Customer PASS",
                           "lookup[south]/Customer PASS", "lookup[west]/Customer PASS", "session/1-Open PASS",
                           "session/2-Query PASS", "session/3-Query PASS", "session/4-Close PASS"}))
        << outcome.out.toStdString();
    EXPECT_TRUE(
        outcome.out.contains(QStringLiteral("13 cases: 10 passed, 1 failed, 0 errors, 2 skipped in ")))
        << outcome.out.toStdString();
    EXPECT_TRUE(
        outcome.out.contains(QStringLiteral("Skipped: the step broken/2-Query of its flow did not pass")));

    const checks::ValidationReport validation =
        checks::SchemaValidator::compile(QStringLiteral(QEV_JUNIT_XSD))->validateFile(junit);
    EXPECT_TRUE(validation.valid()) << readFile(junit).toStdString();
    const QByteArray report = readFile(junit);
    // Skipped steps are counted apart from failures: 1 failure and 2 skipped among the 13, with
    // one skipped element for each.
    EXPECT_TRUE(report.contains("tests=\"13\" failures=\"1\" errors=\"0\" skipped=\"2\""))
        << report.toStdString();
    EXPECT_EQ(report.count("<skipped "), 2) << report.toStdString();
}
