// qevtester --load and --merge as their own processes against the demo service: the table, the exit
// status (--fail-if, no answer, usage errors), the results of two parts merged, and the HTML page as
// headless Chromium builds it.
#include "DemoServer.h"
#include "load/LoadResults.h"
#include "support/TestFiles.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <unistd.h>

namespace qev::test {
namespace {

// The path is compiled in through the macro, which must expand to a quoted string for
// QStringLiteral to accept it.
const QString kTester = QStringLiteral(QEV_TESTER_PATH);

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the tester to its end and collects its exit status and both output streams. A run over 120
// s is recorded as a failure, and the QProcess destructor kills what is still running.
Outcome runTester(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without these variables the child cannot find a display or inherit a Qt platform choice, so
    // the command has to work on a machine without a screen.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    process.setProcessEnvironment(env);
    process.start(kTester, arguments);
    // Closing standard input gives the child an end of file at once, so it cannot hang waiting for
    // input.
    process.closeWriteChannel();
    Outcome outcome;
    EXPECT_TRUE(process.waitForFinished(120000)) << "still running";
    outcome.exitCode = process.exitCode();
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

// The port is asked from the running demo, so the address is valid only while that object lives.
QString demoUrl(const RunningDemo& demo) {
    return QStringLiteral("http://127.0.0.1:%1/soap/DUvoRuvozu").arg(demo.port());
}

QString request() {
    return demoSourcePath(QStringLiteral("requests/OrderStatus.xml"));
}

TEST(LoadCommand, PrintsTheTableAndExitsByItsConditions) {
    RunningDemo demo;
    struct Case {
        const char* name;
        QStringList extra;
        int exitCode;
        const char* onError;
    };
    // A median above 1 µs is certain for a call over HTTP, so the second row is sure to cross its
    // first condition. Its other condition, more than half errors, stays uncrossed because the
    // demo answers.
    for (const Case& c : std::vector<Case>{
             {"passes", {QStringLiteral("--fail-if"), QStringLiteral("errors>0")}, 0, ""},
             {"crossed",
              {QStringLiteral("--fail-if"), QStringLiteral("p50>1us"), QStringLiteral("--fail-if"),
               QStringLiteral("errors>50%")},
              1,
              "--fail-if crossed: p50>1us (was "},
         }) {
        const Outcome run =
            runTester(QStringList{QStringLiteral("--load"), request(), QStringLiteral("--to"), demoUrl(demo),
                                  QStringLiteral("--users"), QStringLiteral("2"),
                                  QStringLiteral("--duration"), QStringLiteral("1s")} +
                      c.extra);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String(c.onError))) << c.name << run.err.toStdString();
        // Only crossed conditions may be named. The second row is the telling one, since there
        // this condition was given and held.
        EXPECT_FALSE(run.err.contains(QLatin1String("errors>50%"))) << "not crossed, not named";
        // The multi-line option lets ^ match at the start of the table row instead of only at the
        // start of the output. The first digit must not be 0, so at least one call was counted.
        EXPECT_TRUE(run.out.contains(QRegularExpression(QStringLiteral("^OrderStatus +[1-9][0-9]* "),
                                                        QRegularExpression::MultilineOption)))
            << run.out.toStdString();
        EXPECT_TRUE(run.out.contains(QLatin1String("p99.99"))) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains(QLatin1String("errors: refused 0, time-out 0, http-status 0, fault 0")))
            << run.out.toStdString();
    }
}

// Port 1 on the local machine is expected to have no listener. A rate of 20 a second over 500 ms
// makes 10 calls, each refused, and the run exits with 1 although no --fail-if was given.
TEST(LoadCommand, ARunWithoutAnyAnswerFails) {
    const Outcome run =
        runTester({QStringLiteral("--load"), request(), QStringLiteral("--to"),
                   QStringLiteral("http://127.0.0.1:1/soap/DUvoRuvozu"), QStringLiteral("--rate"),
                   QStringLiteral("20"), QStringLiteral("--duration"), QStringLiteral("500ms")});
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String("no call got an answer"))) << run.err.toStdString();
    // The comma ends the number, so a count of 100 would not match.
    EXPECT_TRUE(run.out.contains(QLatin1String("errors: refused 10,"))) << run.out.toStdString();
}

TEST(LoadCommand, UsageErrorsSayWhatIsWrong) {
    struct Case {
        QStringList arguments;
        const char* message;
    };
    const QString file = request();
    // Leaving out both --rate and --users and giving both lead to the same message. In the --shard
    // row two users are divided among four parts, so the third part is left with none.
    for (const Case& c : std::vector<Case>{
             {{QStringLiteral("--load"), file, QStringLiteral("--duration"), QStringLiteral("1s")},
              "either --rate R or --users N"},
             {{QStringLiteral("--load"), file, QStringLiteral("--rate"), QStringLiteral("5"),
               QStringLiteral("--users"), QStringLiteral("2"), QStringLiteral("--duration"),
               QStringLiteral("1s")},
              "either --rate R or --users N"},
             {{QStringLiteral("--load"), file, QStringLiteral("--rate"), QStringLiteral("5")},
              "needs --duration"},
             {{QStringLiteral("--load"), file, QStringLiteral("--rate"), QStringLiteral("0"),
               QStringLiteral("--duration"), QStringLiteral("1s")},
              "--rate takes calls a second"},
             {{QStringLiteral("--load"), file, QStringLiteral("--rate"), QStringLiteral("5"),
               QStringLiteral("--duration"), QStringLiteral("soon")},
              "--duration takes a duration"},
             {{QStringLiteral("--load"), file, QStringLiteral("--users"), QStringLiteral("2"),
               QStringLiteral("--duration"), QStringLiteral("1s"), QStringLiteral("--max-in-flight"),
               QStringLiteral("4")},
              "--max-in-flight goes with --rate"},
             {{QStringLiteral("--load"), file, QStringLiteral("--users"), QStringLiteral("2"),
               QStringLiteral("--duration"), QStringLiteral("1s"), QStringLiteral("--fail-if"),
               QStringLiteral("p99>200")},
              "a latency needs its unit"},
             {{QStringLiteral("--load"), file, QStringLiteral("--users"), QStringLiteral("2"),
               QStringLiteral("--duration"), QStringLiteral("1s"), QStringLiteral("--shard"),
               QStringLiteral("3/4")},
              "leaves this part no user"},
             {{QStringLiteral("--send"), file, QStringLiteral("--rate"), QStringLiteral("5")},
              "go with --load"},
             {{QStringLiteral("--merge")}, "--merge needs a value"},
         }) {
        const Outcome run = runTester(c.arguments);
        // Status 2 marks a wrong command line, apart from the 1 of a run that crossed a condition
        // or got no answer.
        EXPECT_EQ(run.exitCode, 2) << c.message;
        EXPECT_TRUE(run.err.contains(QLatin1String(c.message))) << c.message << ": " << run.err.toStdString();
    }
    // The options are well formed here and only the request file is missing. That counts as a
    // usage error too, and the message must name the path.
    const Outcome missing =
        runTester({QStringLiteral("--load"), QStringLiteral("/nonexistent/Q.xml"), QStringLiteral("--users"),
                   QStringLiteral("1"), QStringLiteral("--duration"), QStringLiteral("1s")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains(QLatin1String("/nonexistent/Q.xml"))) << missing.err.toStdString();
}

// The page as headless Chromium builds it; empty when Chromium is not installed.
QString domOf(const QString& page) {
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        return {};
    // A profile of its own keeps the browser away from the user's profile and from an instance
    // already running. It is declared before the process, so the folder is removed only after the
    // process object is gone.
    QTemporaryDir profile;
    // --dump-dom prints the document to standard output once it is loaded. The page goes in as a
    // file URL, which escapes characters such as the space and the angle brackets in its name.
    QStringList arguments = {
        QStringLiteral("--headless"),     QStringLiteral("--disable-gpu"),
        QStringLiteral("--no-first-run"), QStringLiteral("--user-data-dir=") + profile.path(),
        QStringLiteral("--dump-dom"),     QUrl::fromLocalFile(page).toString()};
    // Chromium does not start as root with its sandbox on, as happens in containers.
    if (::geteuid() == 0)
        arguments.prepend(QStringLiteral("--no-sandbox"));
    QProcess browser;
    browser.start(chromium, arguments);
    // A time-out also returns a null string, like a missing browser, but it records a failure
    // first. The caller uses that to tell the two apart.
    if (!browser.waitForFinished(90000)) {
        browser.kill();
        // Waits for the killed process to end before its profile folder is deleted.
        browser.waitForFinished();
        ADD_FAILURE() << "chromium did not finish within 90 s";
        return {};
    }
    return QString::fromUtf8(browser.readAllStandardOutput());
}

TEST(LoadCommand, TwoPartsMergeIntoOneReportWithItsPlots) {
    RunningDemo demo;
    QTemporaryDir folder;
    QStringList parts;
    // The whole load is 40 calls a second for 2 s, 80 calls. Each part takes half the rate, so it
    // makes 40 calls.
    for (const char* shard : {"1/2", "2/2"}) {
        // The list grows only at the end of the loop body, so size + 1 is the number of the
        // current part, both in the file name and in the expected "part 1 of 2".
        const QString json = folder.filePath(QStringLiteral("part%1.json").arg(parts.size() + 1));
        const Outcome run = runTester(
            QStringList{QStringLiteral("--load"), request(), QStringLiteral("--to"), demoUrl(demo),
                        QStringLiteral("--rate"), QStringLiteral("40"), QStringLiteral("--duration"),
                        QStringLiteral("2s"), QStringLiteral("--shard"), QString::fromLatin1(shard),
                        QStringLiteral("--json"), json});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("part %1 of 2").arg(parts.size() + 1)));
        parts << json;
    }
    const QString merged = folder.filePath(QStringLiteral("all.json"));
    // The name holds characters that are special in HTML and in URLs, so writing and opening the
    // page is tried with them as well.
    const QString page = folder.filePath(QStringLiteral("load & <report>.html"));
    const Outcome merge =
        runTester(QStringList{QStringLiteral("--merge")} + parts +
                  QStringList{QStringLiteral("--json"), merged, QStringLiteral("--html"), page});
    // Fatal, because the steps below read the files this command writes.
    ASSERT_EQ(merge.exitCode, 0) << merge.err.toStdString();
    // The calls a second are those of the time the parts took, which the machine decides: not compared.
    EXPECT_TRUE(merge.out.contains(QRegularExpression(
        QStringLiteral("80 calls in \\d+\\.\\d s: \\d+\\.\\d calls a second \\(rate 40/s, 2 parts\\)"))))
        << merge.out.toStdString();

    // Exactly the calls of both parts, each at 20 a second.
    const load::LoadResults a = load::LoadResults::readFile(parts[0]);
    const load::LoadResults b = load::LoadResults::readFile(parts[1]);
    const load::LoadResults all = load::LoadResults::readFile(merged);
    EXPECT_EQ(a.overall.calls, 40u);
    EXPECT_EQ(b.overall.calls, 40u);
    // Merges into a copy, which gives the expected histogram independently of the merged file.
    load::LatencyHistogram both = a.overall.latency;
    both.merge(b.overall.latency);
    EXPECT_EQ(all.overall.latency, both);
    EXPECT_EQ(all.overall.calls, 80u);

    // One self-contained page: inline SVG, no script, nothing from elsewhere.
    const QString html = QString::fromUtf8(readFile(page));
    // These checks read the file itself rather than the browser's document, so they run even where
    // Chromium is missing.
    EXPECT_FALSE(html.contains(QLatin1String("<script")));
    EXPECT_FALSE(html.contains(QLatin1String("src=")));
    EXPECT_FALSE(html.contains(QLatin1String("href=")));
    EXPECT_FALSE(html.contains(QLatin1String("url(")));
    EXPECT_TRUE(html.contains(QLatin1String("default-src 'none'")));
    const QString dom = domOf(page);
    // Skipping comes last, after the checks that need no browser. With a failure already recorded
    // the test goes on, so that a browser that timed out is not reported as one that is not
    // installed.
    if (dom.isNull() && !::testing::Test::HasFailure())
        GTEST_SKIP() << "chromium is not installed (scripts/deps.sh installs it)";
    EXPECT_EQ(dom.count(QStringLiteral("<svg ")), 3) << dom.left(2000).toStdString();
    for (const char* title :
         {"Latency over time", "Throughput and errors over time", "Latency by percentile"})
        EXPECT_TRUE(dom.contains(QLatin1String(title))) << title;
    // The closing tag is part of the text searched for, so p99 cannot be satisfied by a longer
    // label such as p99.99.
    for (const char* line : {">p50</title>", ">p90</title>", ">p99</title>", ">max</title>",
                             ">calls/s</title>", ">errors/s</title>"})
        EXPECT_TRUE(dom.contains(QLatin1String(line))) << line;
    // The row must show the 80 calls of both parts, not the 40 of one.
    EXPECT_TRUE(dom.contains(QLatin1String("<td>OrderStatus</td><td>80</td><td>"))) << dom.toStdString();
    // p50, p90, p99 and max; calls and errors a second; the one case's distribution.
    EXPECT_EQ(dom.count(QStringLiteral("<polyline")), 7);
}

} // namespace
} // namespace qev::test
