// qevtester --mock as a process: the example suite served and run against itself, called by the
// client's own --send, by python3-zeep through the served WSDL, its line per call, and SIGTERM during a
// delayed answer, which still ends with the answer and the totals.
#include "DemoServer.h"
#include "support/TestFiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

using namespace qev;
using qev::test::writeFile;

namespace {

// What a finished program left behind. The exit code of -1 holds until a real one is filled in.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// Removes the variables that lead Qt to a display or a chosen platform plugin, so the program has
// to work as on a machine without a desktop. The rest of the environment is passed on.
QProcessEnvironment quietEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    return env;
}

// Runs a program to its end and collects both streams. Closing its input at once gives it end of
// file, so a program that reads standard input cannot wait for ever.
Outcome runProgram(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessEnvironment(quietEnvironment());
    process.start(program, arguments);
    process.closeWriteChannel();
    // Four minutes at most. EXPECT notes the overrun and goes on, so the caller still gets the
    // output collected so far; a process still running is killed when the QProcess goes.
    EXPECT_TRUE(process.waitForFinished(240000)) << "still running";
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

// QEV_TESTER_PATH has to be a string literal defined by the build, since QStringLiteral takes
// nothing else.
Outcome runTester(const QStringList& arguments) {
    return runProgram(QStringLiteral(QEV_TESTER_PATH), arguments);
}

// qevtester --mock SUITE on a free port, stopped by SIGTERM when it goes.
class MockProcess {
public:
    // Port 0 lets the system pick a free port, so test runs side by side do not collide. The real
    // address is then known only from the line the program prints, and the constructor waits for
    // it.
    explicit MockProcess(const QString& suite, const QStringList& more = {}) {
        process_.setProcessEnvironment(quietEnvironment());
        process_.start(QStringLiteral(QEV_TESTER_PATH),
                       QStringList{QStringLiteral("--mock"), suite, QStringLiteral("--listen"),
                                   QStringLiteral("127.0.0.1:0")} +
                           more);
        // The line break at the end keeps an address that has only partly arrived from being taken
        // as whole. Without the multiline option ^ means the very start of the output, so this
        // must be the first line printed.
        static const QRegularExpression serving(QStringLiteral("^serving .* at (http\\S+)\\n"));
        QElapsedTimer waited;
        waited.start();
        // Ends with the address, after 60 s, or as soon as the process has gone. In the last two
        // cases url_ stays empty, which is why the tests assert on it before they go on.
        while (url_.isEmpty() && waited.elapsed() < 60000 && process_.state() != QProcess::NotRunning) {
            process_.waitForReadyRead(1000);
            out_ += QString::fromUtf8(process_.readAllStandardOutput());
            url_ = serving.match(out_).captured(1);
        }
    }
    ~MockProcess() {
        // After stop() the process is gone and there is nothing to signal. The check matters:
        // processId() is then 0, and kill with 0 would signal the test's own process group.
        if (process_.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
            process_.waitForFinished(30000);
        }
    }
    const QString& url() const { return url_; }
    // Sends SIGTERM and returns all it printed and its exit status.
    Outcome stop() {
        ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
        // The rest of the output is read only after the end, so the totals printed on the way out
        // are included.
        EXPECT_TRUE(process_.waitForFinished(60000));
        out_ += QString::fromUtf8(process_.readAllStandardOutput());
        return {process_.exitCode(), out_, QString::fromLocal8Bit(process_.readAllStandardError())};
    }
    // Takes what has arrived so far without waiting for more.
    QString printed() {
        out_ += QString::fromUtf8(process_.readAllStandardOutput());
        return out_;
    }

private:
    QProcess process_;
    // Collects the output from start to end. Reading a QProcess empties its buffer, so the
    // constructor, printed() and stop() each append here and the serving line is not lost.
    QString out_;
    QString url_;
};

} // namespace

// The suite is both what the mock serves and what the run expects, so each case has to come back
// as recorded. The calls after it add one match and one miss, which the printed lines and totals
// must then show.
TEST(MockProcess, TheExampleSuitePassesAgainstItsOwnMock) {
    MockProcess mock(test::demoSourcePath(QStringLiteral("suite")));
    ASSERT_FALSE(mock.url().isEmpty()) << mock.printed().toStdString();
    const Outcome run = runTester({QStringLiteral("--run"), test::demoSourcePath(QStringLiteral("suite")),
                                   QStringLiteral("--to"), mock.url()});
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    // The space before the 0 keeps "10 failed" from passing.
    EXPECT_TRUE(run.out.contains(QStringLiteral(" 0 failed, 0 errors"))) << run.out.toStdString();

    // The client's own --send of a sample request gets the recorded answer.
    const Outcome sent =
        runTester({QStringLiteral("--send"), test::demoSourcePath(QStringLiteral("suite/Echo.request.xml")),
                   QStringLiteral("--to"), mock.url()});
    EXPECT_EQ(sent.exitCode, 0) << sent.err.toStdString();
    EXPECT_TRUE(sent.out.contains(QStringLiteral("<To>QEV Dazive</To>"))) << sent.out.toStdString();

    // A request no case records: the fault names the closest case, and the mock prints "no match".
    const QString other = QTemporaryDir().path() + QStringLiteral(".xml");
    writeFile(other, "<Ping><From>someone else</From><To>QEV Dazive</To></Ping>");
    const Outcome unmatched =
        runTester({QStringLiteral("--send"), other, QStringLiteral("--to"), mock.url()});
    // --send prints the envelope as it came, so the ">" of the arrow is still an entity here.
    EXPECT_TRUE(unmatched.out.contains(
        QStringLiteral("No recorded answer: the closest case is Echo, first difference "
                       "/Ping/From: changed text: \"qevtester\" -&gt; \"someone else\"")))
        << unmatched.out.toStdString();
    // The temporary folder that lent its unique name was gone at the end of that statement, and
    // the file lies beside it, so nothing else would remove it.
    QFile::remove(other);

    const Outcome stopped = mock.stop();
    EXPECT_EQ(stopped.exitCode, 0) << stopped.err.toStdString();
    // The line for a call holds a first field without spaces, the case name and the seconds with
    // three decimals, two spaces apart. Time and duration vary, so only their form is checked.
    EXPECT_TRUE(stopped.out.contains(QRegularExpression(QStringLiteral("\\n\\S+  Echo  \\d+\\.\\d{3} s\\n"))))
        << stopped.out.toStdString();
    EXPECT_TRUE(
        stopped.out.contains(QRegularExpression(QStringLiteral("\\n\\S+  no match  \\d+\\.\\d{3} s\\n"))));
    // The number of calls depends on the size of the example suite and is left open; the one miss
    // and the absence of refusals are fixed by the calls above.
    EXPECT_TRUE(stopped.out.contains(QRegularExpression(
        QStringLiteral("\\n\\d+ calls: \\d+ answered by a case, 1 no match, 0 refused in"))))
        << stopped.out.toStdString();
}

// A SOAP client of other make builds its call from the WSDL served at the same address, so the
// description and the service have to agree.
TEST(MockProcess, ZeepCallsThroughTheServedWsdl) {
    MockProcess mock(test::demoSourcePath(QStringLiteral("suite")));
    ASSERT_FALSE(mock.url().isEmpty());
    const QString request =
        QString::fromUtf8(test::readFile(test::demoSourcePath(QStringLiteral("suite/Echo.request.xml"))));
    // The full path picks the system's interpreter, whichever python3 comes first in PATH. The
    // request is handed over as an argument, as plain text that the client escapes itself.
    const Outcome zeep =
        runProgram(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral(QEV_ZEEP_SCRIPT), mock.url() + QStringLiteral("?wsdl"), request});
    EXPECT_EQ(zeep.exitCode, 0) << zeep.err.toStdString();
    // The answer repeats the request inside Received, so markup here shows that the text came
    // through both directions and was unescaped again.
    EXPECT_TRUE(zeep.out.contains(QStringLiteral("<Received><Ping>"))) << zeep.out.toStdString();
    EXPECT_TRUE(zeep.out.contains(QStringLiteral("<To>QEV Dazive</To>")));
}

// Three processes overlap: the mock holds an answer, curl waits for it, and the test sends the
// signal in between. Shutting down must finish the call under way before the totals are printed.
TEST(MockProcess, SigtermDuringADelayedAnswerLetsItEndThenPrintsTheTotals) {
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("slow.request.xml")), "<Slow/>");
    writeFile(dir.filePath(QStringLiteral("slow.expected.xml")),
              "<Response><Answer>late</Answer></Response>");
    writeFile(dir.filePath(QStringLiteral("slow.checks")), "delay 1500\n");
    MockProcess mock(dir.path());
    ASSERT_FALSE(mock.url().isEmpty());
    // Started without waiting for its end, because the test has to act while the call is open.
    QProcess caller;
    caller.start(
        QStringLiteral("curl"),
        {QStringLiteral("-sS"), QStringLiteral("--data-binary"),
         QStringLiteral(
             "<?xml version=\"1.0\"?><SOAP-ENV:Envelope "
             "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
             "<SOAP-ENV:Body><NS1:PrepareResponse xmlns:NS1=\"urn:UQEVPortalIntf-DUVORuvozu\">"
             "<ARequest>&lt;Slow/&gt;</ARequest></NS1:PrepareResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>"),
         mock.url()});
    ASSERT_TRUE(caller.waitForStarted());
    // The call is under way (held for 1.5 s) when the signal comes.
    QThread::msleep(500);
    // About 500 ms of the 1500 have passed, so roughly a second of the delay is left when the
    // signal arrives.
    const Outcome stopped = mock.stop();
    ASSERT_TRUE(caller.waitForFinished(60000));
    EXPECT_EQ(caller.exitCode(), 0);
    // curl prints the raw envelope, in which the answer document is still escaped text.
    EXPECT_TRUE(caller.readAllStandardOutput().contains("&lt;Answer&gt;late&lt;/Answer&gt;"));
    EXPECT_EQ(stopped.exitCode, 0) << stopped.err.toStdString();
    EXPECT_TRUE(stopped.out.contains(QStringLiteral("  slow  "))) << stopped.out.toStdString();
    // The mock was started for this test alone, so the totals can be compared exactly.
    EXPECT_TRUE(stopped.out.contains(QStringLiteral("1 calls: 1 answered by a case, 0 no match, 0 refused")))
        << stopped.out.toStdString();
}

// Starts that must fail go through runTester and not MockProcess, because the program should end
// by itself. One that served after all would run into the time limit there. Each ends with status
// 2 and a message on standard error.
TEST(MockProcess, AStartThatCannotServeSaysWhy) {
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("a.request.xml")), "<A/>");
    writeFile(dir.filePath(QStringLiteral("mock.rules")), "when //A answer nobody\n");
    const Outcome bad = runTester(
        {QStringLiteral("--mock"), dir.path(), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("mock.rules, line 1: the suite has no case 'nobody'")))
        << bad.err.toStdString();
    // "nowhere" has no port. The folder still holds the bad rules file, yet the message expected
    // is the one about the option.
    const Outcome usage = runTester(
        {QStringLiteral("--mock"), dir.path(), QStringLiteral("--listen"), QStringLiteral("nowhere")});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_TRUE(usage.err.contains(QStringLiteral("--listen takes HOST:PORT"))) << usage.err.toStdString();
    // Only half of the pair is given: a certificate without its key must stop the start and not
    // lead to serving without TLS.
    const Outcome half = runTester(
        {QStringLiteral("--mock"), dir.path(), QStringLiteral("--tls-cert"), QStringLiteral("x.pem")});
    EXPECT_EQ(half.exitCode, 2);
    EXPECT_TRUE(half.err.contains(QStringLiteral("--tls-cert and --tls-key go together")))
        << half.err.toStdString();
}
