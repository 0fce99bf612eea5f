// qevtester --send: the executable run with no display against the demo service and servers of the
// test. It sends what the window's default transport sends, prints the response document, writes
// files only when asked, and reports through its exit status.
#include "DemoServer.h"
#include "platform/soap/HttpRio.h"
#include "service/Call.h"
#include "ssl/TestPki.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace qev;
using namespace qev::test;

namespace {

// What one finished run of the executable left behind, filled in by finish(). The exit code starts
// at -1, which is none of the codes 0, 1 and 2 that the tests expect, so an unfilled outcome
// cannot pass as a result.
struct Outcome {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The macro has to expand to a string literal, because QStringLiteral accepts nothing else. This
// is the default program of start() and runTester(); tests that need the executable in a folder of
// their own copy it and pass the copy's path.
const QString kTester = QStringLiteral(QEV_TESTER_PATH);

// No display of any kind: the sender must not need one.
QProcessEnvironment displayless() {
    // This is a copy, so removing variables changes only what the child sees and not the
    // environment of the test process.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: a value such as "offscreen" in the caller's environment would let
    // a GUI application start without a display and hide that the sender needs one.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    return env;
}

// Launches the program and returns at once, with its standard input still open. The caller keeps
// the QProcess alive and ends with finish(). An empty folder leaves the child in the current
// folder of the test process, which matters for files the sender looks up there.
void start(QProcess& process, const QStringList& arguments, const QString& folder = {},
           const QString& program = kTester) {
    // QProcess applies the environment and the working folder when it launches the child, so both
    // must be set before the call of process.start() below.
    process.setProcessEnvironment(displayless());
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
}

// Waits for the end of the run and collects its results. The checks are EXPECT and not ASSERT
// because ASSERT can only return from a void function; a run that hangs or crashes is thus
// reported here, and the caller's own checks still run on what was collected.
Outcome finish(QProcess& process) {
    Outcome run;
    // The limit is 120000 ms, two minutes. It must stay above the 30 seconds for which the server
    // in NeverLoadsTheBrowserEngine may hold back its answer.
    EXPECT_TRUE(process.waitForFinished(120000)) << "still running";
    // An exit code means something only after a normal exit, so a crash is reported here on its
    // own and not just as an odd code.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// The whole life of a run in one call: launch, feed standard input, close it, wait. Most tests use
// it; a test that must look at the process while it runs calls start() and finish() itself.
Outcome runTester(const QStringList& arguments, const QByteArray& input = {}, const QString& folder = {},
                  const QString& program = kTester) {
    QProcess process;
    start(process, arguments, folder, program);
    if (!input.isEmpty())
        process.write(input);
    // The channel closes once the buffered input has been written. Without the end of file, a run
    // with "--send -" would keep waiting for more of its request until finish() gives up.
    process.closeWriteChannel();
    return finish(process);
}

// Path of one of the demo's own request files. The tests only read them; a changed request is
// written to a temporary folder first, as with WrongRegion.xml.
QString sample(const char* name) {
    return demoSourcePath(QStringLiteral("requests/%1").arg(QLatin1String(name)));
}

// The port is that of the running demo, so the address can be built only once the demo exists. The
// first arg() fills %1 with the scheme and the second %2 with the port; the TLS test passes
// "https".
QString demoUrl(const RunningDemo& demo, const char* scheme = "http") {
    return QStringLiteral("%1://127.0.0.1:%2/soap/DUvoRuvozu").arg(QLatin1String(scheme)).arg(demo.port());
}

// The text of the first element of that local name in an XML text.
QString elementIn(const QByteArray& xml, const char* localName) {
    // elementText() reads from a file, so the text takes a detour through a temporary folder,
    // which is removed again when this function returns. The result is a string of its own and
    // does not depend on that file.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("doc.xml"));
    writeFile(file, xml);
    return elementText(file, localName);
}

// The text is put into the XML as it is, so the caller must escape markup in it. "&lt;Unknown&gt;"
// keeps the envelope well formed and is read by the client as "<Unknown>".
std::string soapFault(const std::string& text) {
    return "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body><S:Fault>"
           "<faultcode>S:Server</faultcode><faultstring>" +
           text + "</faultstring></S:Fault></S:Body></S:Envelope>";
}

// A port on which nothing listens: bound once, then let go.
int closedPort() {
    // The port number is read before the probe is destroyed at the end of the function, and the
    // destruction is what frees the port. Keeping the probe alive in the caller would turn the
    // refused connection into an answered one.
    TestHttpServer probe;
    return probe.port();
}

} // namespace

// The plain case: one request, one answer, nothing else. Standard output must hold the bare
// response document, so that it can be piped into an XML tool, and standard error must stay empty
// when the call succeeds.
TEST(CommandLine, AnswerOfTheDemoServiceOnStandardOutput) {
    RunningDemo demo;
    const Outcome run = runTester(
        {QStringLiteral("--send"), sample("CustomerQuery.xml"), QStringLiteral("--to"), demoUrl(demo)});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith("<?xml")) << run.out.toStdString();
    EXPECT_EQ(elementIn(run.out, "RequestType"), QStringLiteral("CustomerQuery"));
    EXPECT_EQ(elementIn(run.out, "Value"), QStringLiteral("C-1001")); // the first field, echoed
    EXPECT_EQ(elementIn(run.out, "ErrorCode"), QStringLiteral("<none>"));
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    // The size is compared for equality, so a call sent twice fails the test just as a missing one
    // does.
    EXPECT_EQ(demo.waitForLog(1).size(), 1);
}

// The same text, read from a file with CR LF and a non-ASCII letter or from standard input, goes out
// byte for byte as the window's default transport sends it.
TEST(CommandLine, SendsWhatTheWindowsDefaultTransportSends) {
    // One server takes all three calls of this test, and each call has ended before the next
    // begins. The recorded requests therefore have a fixed order: 0 is the file, 1 is standard
    // input, 2 is the window's call.
    TestHttpServer server([](const RecordedRequest&) {
        return CannedResponse{200, "text/xml", TestHttpServer::soapAnswer("<Response><Ok>1</Ok></Response>")};
    });
    QTemporaryDir dir;
    // Each part of the text can go wrong in its own way: the CR LF line ends if the file is read
    // in text mode, the letter Č if it is decoded wrongly, and "&amp;" if the text is escaped once
    // too often or too seldom.
    const QByteArray text = "<Request>\r\n  <Name>Čebelica &amp; co</Name>\r\n</Request>\r\n";
    const QString file = dir.filePath(QStringLiteral("request.xml"));
    writeFile(file, text);

    const Outcome fromFile = runTester(
        {QStringLiteral("--send"), file, QStringLiteral("--to"), server.url(), QStringLiteral("--envelope")});
    EXPECT_EQ(fromFile.exitCode, 0) << fromFile.err.toStdString();
    // The text arrives on standard input through runTester(), which closes the channel after it.
    // This run leaves out --envelope, so that the comparison of both outputs below also shows that
    // the envelopes do not leak into standard output.
    const Outcome fromInput = runTester(
        {QStringLiteral("--send"), QStringLiteral("-"), QStringLiteral("--to"), server.url()}, text);
    EXPECT_EQ(fromInput.exitCode, 0) << fromInput.err.toStdString();
    EXPECT_EQ(fromFile.out, fromInput.out);
    EXPECT_EQ(elementIn(fromInput.out, "Ok"), QStringLiteral("1"));

    // The window: its default invocation object as the window sets it up, the memo's text, its call.
    service::registerQevPortalIntf();
    // The owner is declared before the transports and the call, so it is destroyed after them. rio
    // is created with this owner and not deleted here, and it has to last as long as the call that
    // uses it.
    QObject owner;
    auto* rio = new soap::HttpRio(&owner);
    // The User-Agent header is one of the four compared below, so this name has to be the one that
    // the command line sends. A change of the name in one place only makes the comparison fail.
    rio->httpWebNode().setAgent(QStringLiteral("QEV SOAP 1.2"));
    service::CallTransports window;
    window.kept = rio;
    service::Call call({server.url()}, window);
    // The request is handed over as a function that yields the text. It captures the local text by
    // reference, which holds because text outlives the call. The bytes are UTF-8 from this source
    // file, so the decoding relies on a UTF-8 locale.
    call.prepare([&] { return QString::fromLocal8Bit(text); });
    const service::CallResult sent = call.send({});
    // This must be an ASSERT: without an answered third call there may be no third request to
    // compare the other two with.
    ASSERT_EQ(sent.record.end, service::CallEnd::Answer) << sent.message().toStdString();

    const auto requests = server.requests();
    // Stops the test before the indices 0 to 2 are used. It also shows that none of the three
    // calls was sent twice.
    ASSERT_EQ(requests.size(), 3u);
    // The window's request, index 2, is the reference for both command line requests.
    // Content-Length is among the headers, so a difference in the number of bytes shows up here,
    // before the bodies themselves are compared.
    for (const char* header : {"SOAPAction", "Content-Type", "User-Agent", "Content-Length"}) {
        EXPECT_EQ(requests[0].header(header), requests[2].header(header)) << header;
        EXPECT_EQ(requests[1].header(header), requests[2].header(header)) << header;
    }
    // Equal headers could also be equally wrong or equally absent; this pins the value itself. The
    // same holds for the check of the body's text below.
    EXPECT_EQ(requests[0].header("Content-Type"), "text/xml");
    EXPECT_EQ(requests[0].body, requests[2].body);
    EXPECT_EQ(requests[1].body, requests[2].body);
    // The request travels as a string inside the envelope, so its markup is escaped once more:
    // "<Name>" becomes "&lt;Name&gt;", and the "&amp;" already in the text becomes "&amp;amp;".
    EXPECT_NE(requests[0].body.find("&lt;Name&gt;Čebelica &amp;amp; co&lt;/Name&gt;"), std::string::npos)
        << requests[0].body;

    // --envelope: both envelopes on standard error, the request as it went out.
    EXPECT_TRUE(
        fromFile.err.contains("--- request envelope ---\n" + QByteArray::fromStdString(requests[0].body)))
        << fromFile.err.toStdString();
    EXPECT_TRUE(fromFile.err.contains("--- response envelope ---\n")) << fromFile.err.toStdString();
    // The answer may stand in the envelope as plain elements or as an escaped string. Either form
    // is accepted, because this check is about the envelope being printed and not about how the
    // server packs the answer.
    EXPECT_TRUE(fromFile.err.contains("<Response><Ok>1</Ok></Response>") ||
                fromFile.err.contains("&lt;Response&gt;&lt;Ok&gt;1"))
        << fromFile.err.toStdString();
}

// A request file in another encoding, from a file or standard input, goes out as "Open" reads it.
TEST(CommandLine, ReadsRequestFilesAsOpenDoes) {
    // The server is shared by all cases and keeps every request it gets, so each round of the loop
    // looks only at the last two.
    TestHttpServer server([](const RecordedRequest&) {
        return CannedResponse{200, "text/xml", TestHttpServer::soapAnswer("<Response/>")};
    });
    const QString text = QStringLiteral("<Q>Pošlji čez žico</Q>");
    // Gives the bytes of the text in the named encoding, without a byte-order mark unless the flag
    // asks for one. The single-byte encodings used here are not built into QStringConverter; they
    // need a Qt that was built with ICU.
    const auto encoded = [&text](const char* encoding, QStringConverter::Flags flags = {}) {
        QStringEncoder encoder(encoding, flags);
        return QByteArray(encoder.encode(text));
    };
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // The reader gets a different hint in each case: none at all, a byte-order mark, or a
    // declaration. In ISO-8859-2 š is 0xB9 and ž is 0xBE, in windows-1250 they are 0x9A and 0x9E,
    // while č is 0xE8 in both. Read as windows-1250, the last case would give ą and ľ in their
    // place.
    const std::vector<Case> cases = {
        {"windows-1250", encoded("windows-1250")},
        {"UTF-16 with a byte-order mark", encoded("UTF-16LE", QStringConverter::Flag::WriteBom)},
        // š and ž have other codes there than in windows-1250: only the declaration reads them right.
        {"declared ISO-8859-2", "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?>" + encoded("ISO-8859-2")},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same file is overwritten for each case. That works because runTester() returns only
        // after the sender has ended and no longer reads it.
        const QString file = dir.filePath(QStringLiteral("request.xml"));
        writeFile(file, c.bytes);
        const Outcome fromFile =
            runTester({QStringLiteral("--send"), file, QStringLiteral("--to"), server.url()});
        EXPECT_EQ(fromFile.exitCode, 0) << fromFile.err.toStdString();
        const Outcome fromInput = runTester(
            {QStringLiteral("--send"), QStringLiteral("-"), QStringLiteral("--to"), server.url()}, c.bytes);
        EXPECT_EQ(fromInput.exitCode, 0) << fromInput.err.toStdString();

        const auto requests = server.requests();
        // The size is unsigned, so with fewer than two requests size() - 2 would wrap around to a
        // huge index. After the second case there are four requests, and the loop below looks at 2
        // and 3.
        ASSERT_GE(requests.size(), 2u);
        for (const RecordedRequest& sent : {requests[requests.size() - 2], requests.back()})
            EXPECT_NE(sent.body.find("&lt;Q&gt;Pošlji čez žico&lt;/Q&gt;"), std::string::npos) << sent.body;
    }
}

// A call that fails prints the error document (code 2000) and its message, and exits with 1.
TEST(CommandLine, FailedCallsGiveTheErrorDocument) {
    // Status 500 with a Fault in the body is how SOAP 1.1 over HTTP reports a failure. The client
    // must take its message from the fault and not from the HTTP status.
    TestHttpServer fault([](const RecordedRequest&) {
        return CannedResponse{500, "text/xml", soapFault("Request type &lt;Unknown&gt; is not served")};
    });
    RunningDemo demo;
    QTemporaryDir dir;
    const QString notXml = dir.filePath(QStringLiteral("not.xml"));
    writeFile(notXml, "this is < no XML");

    // Only what differs between the cases is listed. An empty message means that the wording is
    // not pinned; the loop then asks only that there is some message.
    struct Case {
        const char* what;
        QStringList arguments;
        QString message;
    };
    // Taken once, because the address to call and the message expected from it must carry the same
    // port number.
    const int refused = closedPort();
    const std::vector<Case> cases = {
        {"SOAP fault",
         {QStringLiteral("--to"), fault.url()},
         QStringLiteral("Request type <Unknown> is not served")},
        {"refused connection",
         {QStringLiteral("--to"), QStringLiteral("http://127.0.0.1:%1/soap/DUvoRuvozu").arg(refused)},
         QStringLiteral("URL:http://127.0.0.1:%1/soap/DUvoRuvozu").arg(refused)},
        {"fault of the demo service for a request that is no XML",
         {QStringLiteral("--to"), demoUrl(demo), QStringLiteral("--send"), notXml},
         QString()},
        {"address of another scheme",
         {QStringLiteral("--to"), QStringLiteral("ftp://127.0.0.1/x")},
         QStringLiteral("Invalid url 'ftp://127.0.0.1/x' - only supports 'http' and 'https' schemes")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case's arguments come after these. The third case names --send a second time and
        // depends on the later file replacing this one, since OrderStatus.xml would not bring a
        // fault.
        QStringList arguments = {QStringLiteral("--send"), sample("OrderStatus.xml")};
        arguments += c.arguments;
        const Outcome run = runTester(arguments);
        EXPECT_EQ(run.exitCode, 1);
        // Standard output carries a well-formed document even when no answer came at all, so a
        // caller can read the code and the message the same way for a refused connection, a bad
        // address and a SOAP fault.
        EXPECT_EQ(elementIn(run.out, "ErrorCode"), QStringLiteral("2000")) << run.out.toStdString();
        const QString message = elementIn(run.out, "ErrorMessage");
        EXPECT_FALSE(message.isEmpty());
        if (!c.message.isEmpty()) {
            EXPECT_TRUE(message.contains(c.message)) << message.toStdString();
        }
        // The message from the document has to appear on standard error too, for someone who sends
        // standard output to a file. It is compared after both have been decoded, because the XML
        // holds it escaped.
        EXPECT_TRUE(QString::fromLocal8Bit(run.err).contains(message)) << run.err.toStdString();
    }
}

// Exit status 2 is for a command line that makes no sense, apart from 1 for a call or check that
// failed. A script can so tell a mistake of its own from a service that does not answer.
TEST(CommandLine, UsageErrorsExitWithTwoAndTheUsage) {
    QTemporaryDir dir;
    const QString request = sample("Shipment.xml");
    // Most cases combine a good request with one mistake, so that only this mistake can cause the
    // refusal: an unknown option, a number out of range, an option without its partner such as
    // --validate without a schema, or two options that exclude each other such as --repeat and
    // --out.
    const std::vector<QStringList> cases = {
        {},
        {QStringLiteral("--to"), QStringLiteral("http://127.0.0.1:1/")},
        {QStringLiteral("--send")},
        {QStringLiteral("--send"), request, QStringLiteral("--bogus")},
        {QStringLiteral("--send"), request, QStringLiteral("stray")},
        {QStringLiteral("--send"), request, QStringLiteral("--repeat"), QStringLiteral("0")},
        {QStringLiteral("--send"), request, QStringLiteral("--repeat"), QStringLiteral("ten")},
        {QStringLiteral("--send"), request, QStringLiteral("--parallel"), QStringLiteral("100000")},
        {QStringLiteral("--send"), request, QStringLiteral("--ssl=yes")},
        {QStringLiteral("--send"), request, QStringLiteral("--repeat"), QStringLiteral("2"),
         QStringLiteral("--out"), dir.path()},
        // The schema checks.
        {QStringLiteral("--send"), request, QStringLiteral("--validate")},
        {QStringLiteral("--send"), request, QStringLiteral("--schema"), request},
        {QStringLiteral("--check"), request},
        {QStringLiteral("--check"), request, QStringLiteral("--schema"), request, QStringLiteral("--expect"),
         QStringLiteral("//a")},
        {QStringLiteral("--send"), request, QStringLiteral("--expect"), QStringLiteral("//[")},
        {QStringLiteral("--send"), request, QStringLiteral("--max-time"), QStringLiteral("0")},
        {QStringLiteral("--send"), request, QStringLiteral("--max-time"), QStringLiteral("2"),
         QStringLiteral("--repeat"), QStringLiteral("2")},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        // An empty list would open the window: the sender is asked for with at least one argument.
        const Outcome run =
            runTester(arguments.isEmpty() ? QStringList{QStringLiteral("--envelope")} : arguments);
        EXPECT_EQ(run.exitCode, 2);
        // Nothing may reach standard output, or a script that pipes it onward would take the usage
        // text for a response document.
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_TRUE(run.err.startsWith("qevtester: ")) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("Usage: qevtester --send FILE|-")) << run.err.toStdString();
    }

    // Help that was asked for is a result: it goes to standard output with status 0, while the
    // same synopsis after a usage error goes to standard error with status 2.
    const Outcome help = runTester({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: qevtester --send FILE|-"));
    const Outcome version = runTester({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith("qevtester ")) << version.out.toStdString();
}

// Each verb refuses what goes with another in its own words, and the usage error is followed by the
// verbs' synopses.
TEST(CommandLine, OptionsOfAnotherVerbAreRefusedInTheirWords) {
    const QString request = sample("Shipment.xml");
    // The verb --run needs a value that looks like a suite, and a folder known to exist serves for
    // that. Each command line here is refused with status 2 before a suite would be run.
    const QString suite = QDir::tempPath();
    const auto s = [](const char* text) {
        return QString::fromUtf8(text);
    };
    // Pairs of verbs such as --send with --compare and --send with --run are listed in both orders
    // with the same message, because the refusal must not depend on which verb comes first. Where
    // a checks file offers the same setting for a suite, the message says so.
    const struct {
        QStringList arguments;
        const char* message;
    } cases[] = {
        {{s("--grep"), s("x")}, "--grep goes with --history"},
        {{s("--send"), request, s("--part"), s("answer")}, "--part goes with --show"},
        {{s("--history"), s("--save-history")}, "--save-history goes with --send"},
        {{s("--compare"), request, request, s("--schema"), request},
         "the schema checks go with --send, --check or --run"},
        {{s("--check"), request, s("--schema"), request, s("--expect"), s("//a")},
         "--validate, --expect and --max-time go with --send"},
        {{s("--run"), suite, s("--max-time"), s("5")},
         "--validate, --expect and --max-time go with --send; a case's checks file holds its own"},
        {{s("--send"), request, s("--junit"), s("report.xml")},
         "--update, --filter, --shard, --junit and --html go with --run"},
        {{s("--show"), s("3"), s("--history")}, "--history and --show go with no other verb"},
        {{s("--send"), request, s("--history")}, "--history and --show go with no other verb"},
        {{s("--compare"), request, request, s("--send"), request}, "--compare cannot go with --send"},
        {{s("--send"), request, s("--compare"), request, request}, "--compare cannot go with --send"},
        {{s("--send"), request, s("--check"), request, s("--schema"), request},
         "--check sends nothing: it cannot go with --send or --compare"},
        {{s("--run"), suite, s("--send"), request},
         "--run cannot go with --send, --compare, --check, --history or --show"},
        {{s("--send"), request, s("--run"), suite},
         "--run cannot go with --send, --compare, --check, --history or --show"},
        {{s("--run"), suite, s("--ignore"), s("//a")},
         "--ignore and --limit go with --compare; a case's checks file holds its ignored paths"},
        {{s("--send"), request, s("--limit"), s("3")}, "--ignore and --limit go with --compare"},
        {{s("--run"), suite, s("--stylesheet"), request},
         "--repeat, --out, --stylesheet, --envelope and --progress go with --send"},
        {{s("--run"), suite, s("--repeat"), s("2")},
         "--repeat, --out, --stylesheet, --envelope and --progress go with --send"},
        {{s("--send"), request, s("--save-history"), s("--repeat"), s("2")},
         "--save-history records one call; it cannot go with --repeat"},
        {{s("--help=x")}, "--help takes no value"},
        {{s("--compare"), request}, "--compare needs two values"},
        {{s("--send"), request, s("--to")}, "--to needs a value"},
        {{s("--show"), s("x")}, "--show takes the id of a recorded call, not 'x'"},
        {{s("--history"), s("0")}, "--history takes a whole number from 1 to 10000000, not '0'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const Outcome run = runTester(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        const QString said = QString::fromLocal8Bit(run.err);
        // The match runs from the start of standard error over the message, a blank line and the
        // first synopsis. A second complaint, or words added to the message, would therefore fail;
        // what follows the first synopsis is left open.
        EXPECT_TRUE(
            said.startsWith(QStringLiteral("qevtester: %1\n\nUsage: qevtester --send FILE|- [options]\n")
                                .arg(QString::fromUtf8(c.message))))
            << said.toStdString();
    }
}

// --help reads verb by verb: each verb's synopsis, what it does, its options and its exit status
// together. A verb followed by --help prints its part alone, word for word as the whole text has it.
TEST(CommandLine, HelpReadsVerbByVerb) {
    const Outcome whole = runTester({QStringLiteral("--help")});
    // The loop below searches this text for every verb's part, so without it each check would fail
    // for the same reason.
    ASSERT_EQ(whole.exitCode, 0);
    const QString text = QString::fromUtf8(whole.out);
    // The option strings start with a line break and two spaces, so they match only where an
    // option is listed and not where a sentence mentions it. The option of another verb must be
    // one that this verb does not share.
    const struct {
        const char* verb;
        const char* synopsis;
        const char* ownOption;   // an option of this verb
        const char* otherOption; // an option of another verb only
    } verbs[] = {
        {"--send", "Usage: qevtester --send FILE|- [options]\n", "\n  --save-history ", "\n  --shard "},
        {"--compare", "Usage: qevtester --compare A B [options]\n", "\n  --limit N ", "\n  --out "},
        {"--history", "Usage: qevtester --history [N] [options]\n", "\n  --grep TEXT ", "\n  --part "},
        {"--show", "Usage: qevtester --show ID [options]\n", "\n  --part PART ", "\n  --grep "},
        {"--check", "Usage: qevtester --check FILE [options]\n", "\n  --response-schema FILE",
         "\n  --expect "},
        {"--run", "Usage: qevtester --run SUITE [options]\n", "\n  --shard K/N ", "\n  --repeat "},
    };
    // Starts below 0, because the first part may stand at the very beginning of the whole text.
    // indexOf() gives -1 for a part that is not found, and -1 is not greater than -1, so the one
    // comparison in the loop catches both a missing part and a wrong order.
    qsizetype previous = -1;
    for (const auto& v : verbs) {
        SCOPED_TRACE(v.verb);
        const Outcome part = runTester({QLatin1String(v.verb), QStringLiteral("--help")});
        EXPECT_EQ(part.exitCode, 0);
        EXPECT_TRUE(part.err.isEmpty()) << part.err.toStdString();
        const QString own = QString::fromUtf8(part.out);
        EXPECT_TRUE(own.startsWith(QLatin1String(v.synopsis))) << own.toStdString();
        // Exactly one synopsis shows that the part ends before the next verb begins.
        EXPECT_EQ(own.count(QStringLiteral("Usage: ")), 1) << own.toStdString();
        EXPECT_TRUE(own.contains(QLatin1String(v.ownOption))) << own.toStdString();
        EXPECT_FALSE(own.contains(QLatin1String(v.otherOption))) << own.toStdString();
        // The exit status closes the part, after the last option.
        const qsizetype exitStatus = own.lastIndexOf(QStringLiteral("\nExit status: "));
        // lastIndexOf() gives -1 when the text is not found, so a part without an exit status
        // fails here as well.
        EXPECT_GT(exitStatus, own.lastIndexOf(QStringLiteral("\n  --"))) << own.toStdString();
        // The whole text holds each part as it is, in the order of the verbs.
        const qsizetype at = text.indexOf(own);
        EXPECT_GT(at, previous) << text.toStdString();
        previous = at;
    }
    EXPECT_TRUE(text.contains(QStringLiteral("Usage: qevtester --help | --version\n")));
    // A value given after "=" is the value, even one that reads as --help.
    const Outcome named = runTester({QStringLiteral("--send=--help")});
    // The status is 1 and not 2: the command line is in order, and it is the file of that name
    // that cannot be opened.
    EXPECT_EQ(named.exitCode, 1);
    EXPECT_TRUE(named.err.contains("Cannot open file \"--help\"")) << named.err.toStdString();
}

// Nothing is written unless asked: no tmp.xml, tmp.html or settings file beside the executable or in
// the current folder; --out writes both files there; --settings reads the address and the stylesheet
// from the settings file beside the executable and leaves it as it was.
TEST(CommandLine, FilesOnlyWhenAskedAndSettingsReadOnly) {
    RunningDemo demo;
    QTemporaryDir home;
    // The sender looks for its settings beside the executable, so the test runs a copy in a folder
    // that it owns. The same folder is also the current one, so a single listing shows what was
    // written in either place.
    const QString executable = home.filePath(QStringLiteral("qevtester"));
    ASSERT_TRUE(QFile::copy(kTester, executable));
    const QString request = sample("CustomerQuery.xml");

    const Outcome plain =
        runTester({QStringLiteral("--send"), request, QStringLiteral("--to"), demoUrl(demo)}, {}, home.path(),
                  executable);
    EXPECT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    // The list must hold the executable and nothing else, which also covers files whose names this
    // test does not know of.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files), QStringList{QStringLiteral("qevtester")});

    // Neither "out" nor "answers" exists yet, so this run also depends on the sender creating the
    // folders on the way.
    const QString out = home.filePath(QStringLiteral("out/answers"));
    const Outcome written = runTester(
        {QStringLiteral("--send"), request, QStringLiteral("--to"), demoUrl(demo), QStringLiteral("--out"),
         out, QStringLiteral("--stylesheet"), demoSourcePath(QStringLiteral("qevportal.xslt"))},
        {}, home.path(), executable);
    EXPECT_EQ(written.exitCode, 0) << written.err.toStdString();
    EXPECT_EQ(readFile(out + QStringLiteral("/tmp.xml")), written.out);
    const QByteArray html = readFile(out + QStringLiteral("/tmp.html"));
    EXPECT_TRUE(html.contains("<html")) << html.toStdString();
    // The customer number comes from the answer, so finding it in the HTML shows that the
    // stylesheet was applied to this answer and did not just yield an empty page.
    EXPECT_TRUE(html.contains("C-1001")) << html.toStdString();

    // A stylesheet that cannot be read: tmp.xml is written and printed, the run fails.
    const Outcome broken = runTester(
        {QStringLiteral("--send"), request, QStringLiteral("--to"), demoUrl(demo), QStringLiteral("--out"),
         out, QStringLiteral("--stylesheet"), home.filePath(QStringLiteral("missing.xslt"))},
        {}, home.path(), executable);
    // The call itself succeeded, yet the status is 1, because a file that was asked for could not
    // be made. The answer is still kept in both places, so the work of the call is not lost.
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_EQ(readFile(out + QStringLiteral("/tmp.xml")), broken.out);
    EXPECT_TRUE(broken.err.contains("missing.xslt")) << broken.err.toStdString();

    const QString settingsFile = home.filePath(QStringLiteral("qevtester.boot"));
    // The address and the stylesheet come from the two keys of this section. The lines end with CR
    // LF, and the later comparison of the whole content would notice if they were written back
    // with other line ends.
    const QByteArray settings = "[SETUP]\r\nServerCall=" + demoUrl(demo).toUtf8() +
                                "\r\nXSLFile=" + demoSourcePath(QStringLiteral("qevportal.xslt")).toUtf8() +
                                "\r\n";
    writeFile(settingsFile, settings);
    // The time is taken in addition to the content, because a file that is rewritten with the same
    // bytes would pass a comparison of the content alone.
    const QDateTime before = QFileInfo(settingsFile).lastModified();
    const Outcome fromSettings = runTester(
        {QStringLiteral("--send"), request, QStringLiteral("--settings"), QStringLiteral("--out"), out}, {},
        home.path(), executable);
    EXPECT_EQ(fromSettings.exitCode, 0) << fromSettings.err.toStdString();
    EXPECT_TRUE(readFile(out + QStringLiteral("/tmp.html")).contains("C-1001"));
    EXPECT_EQ(readFile(settingsFile), settings);
    EXPECT_EQ(QFileInfo(settingsFile).lastModified(), before);

    // Without --settings the file is not read: the call goes to the default address, not to the demo.
    const int served = demo.log().size();
    runTester({QStringLiteral("--send"), request}, {}, home.path(), executable);
    EXPECT_EQ(demo.log().size(), served);
}

// The second transport against the demo service over TLS: the trusted roots come from "Zevora1.pfx"
// of the current folder, and the SSL library's loading messages go to standard error.
TEST(CommandLine, SecondTransportTrustsZevora1OfTheCurrentFolder) {
    QTemporaryDir pkiDir;
    // The test makes its own certificate authority and server certificate in a temporary folder,
    // so that it needs no certificate installed on the machine. The folder is declared first and
    // thus stays until the demo that was given the files is gone.
    TestPki pki(pkiDir.path());
    const CertFiles files = pki.server(ServerCert::Good);
    RunningDemo demo(std::make_unique<httplib::SSLServer>(files.chain.toUtf8().constData(),
                                                          files.key.toUtf8().constData()));
    // Both runs use the same arguments. Only their current folder differs, so the difference in
    // the result can come only from the file of trusted roots there.
    const QStringList arguments = {QStringLiteral("--send"), sample("Shipment.xml"), QStringLiteral("--ssl"),
                                   QStringLiteral("--to"), demoUrl(demo, "https")};

    QTemporaryDir without;
    const Outcome refused = runTester(arguments, {}, without.path());
    EXPECT_EQ(refused.exitCode, 1);
    // Without the root file the run must end with this error and not fall back to the roots of the
    // system or skip the check of the certificate.
    EXPECT_EQ(elementIn(refused.out, "ErrorMessage"), QStringLiteral("Could not load root certificate."));
    EXPECT_TRUE(refused.err.contains("#002 - LoadSSLOpenHeaders")) << refused.err.toStdString();

    QTemporaryDir with;
    // The name of the file is what the sender looks for in its current folder. The copy must have
    // succeeded, or the second run would only repeat the first.
    ASSERT_TRUE(QFile::copy(pki.caPem(), with.filePath(QStringLiteral("Zevora1.pfx"))));
    const Outcome answered = runTester(arguments, {}, with.path());
    EXPECT_EQ(answered.exitCode, 0) << answered.err.toStdString();
    EXPECT_EQ(elementIn(answered.out, "ErrorCode"), QStringLiteral("<none>")) << answered.out.toStdString();
    EXPECT_EQ(elementIn(answered.out, "RequestType"), QStringLiteral("Shipment"))
        << answered.out.toStdString();
    const QString messages = QString::fromLocal8Bit(answered.err);
    EXPECT_TRUE(messages.startsWith(QStringLiteral("#002 - LoadSSLOpenHeaders\n#003 - LoadSSLOpenHeaders ")))
        << messages.toStdString();
    EXPECT_TRUE(messages.contains(QStringLiteral("#5 - LoadSSLOpenHeaders\n@NxSslMethodV2 =")));
    // The loading messages may appear once only: the library is loaded one time for the process,
    // and a second set would mean that the loading ran again.
    EXPECT_EQ(messages.count(QStringLiteral("#002 - LoadSSLOpenHeaders")), 1);
}

// With --repeat standard output holds a summary in place of the response document. 20 calls over 4
// parallel senders do not divide by chance into a right total: a call lost or counted twice
// between them shows in the first line and in the demo's log.
TEST(CommandLine, RepeatCountsEveryAnswer) {
    RunningDemo demo;
    const Outcome run =
        runTester({QStringLiteral("--send"), sample("OrderStatus.xml"), QStringLiteral("--to"), demoUrl(demo),
                   QStringLiteral("--repeat"), QStringLiteral("20"), QStringLiteral("--parallel"),
                   QStringLiteral("4"), QStringLiteral("--progress")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith("calls 20, answers 20, failures 0\n")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("latency ms: min ")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(" requests/s (")) << run.out.toStdString();
    // A carriage return before each progress text lets it overwrite the last one on the same line.
    // The check looks for the final state, 20 of 20, since the states between depend on timing.
    EXPECT_TRUE(run.err.contains("\r20/20 calls, 20 answers, 0 failures")) << run.err.toStdString();
    EXPECT_EQ(demo.waitForLog(20).size(), 20);

    // Failures are counted too, and the run says why.
    const Outcome refused = runTester(
        {QStringLiteral("--send"), sample("OrderStatus.xml"), QStringLiteral("--to"),
         QStringLiteral("http://127.0.0.1:%1/soap/DUvoRuvozu").arg(closedPort()), QStringLiteral("--repeat"),
         QStringLiteral("6"), QStringLiteral("--parallel"), QStringLiteral("3")});
    // Status 1 also applies to a run of many calls when they fail. The summary is still printed,
    // and only the first failure is spelled out, which keeps standard error short when all calls
    // fail alike.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.startsWith("calls 6, answers 0, failures 6\n")) << refused.out.toStdString();
    EXPECT_TRUE(refused.err.contains("first failure: ")) << refused.err.toStdString();
    EXPECT_FALSE(refused.err.contains("\r"))
        << "no progress line unless asked, standard error is no terminal";
}

// While a call waits for its answer, neither the browser engine nor the client's engine library is
// in the process.
TEST(CommandLine, NeverLoadsTheBrowserEngine) {
    // Both flags are shared between the server's handler, which runs on a thread of the server,
    // and the test, so they are atomic. They are declared before the server because the handler
    // holds references to them.
    std::atomic<bool> arrived = false;
    std::atomic<bool> release = false;
    TestHttpServer server([&](const RecordedRequest&) {
        arrived = true;
        // Holds the answer back until the test has looked at the process. The limit of 3000 rounds
        // of 10 ms, 30 seconds, lets the server end by itself if the test never sets the flag.
        for (int i = 0; i < 3000 && !release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return CannedResponse{200, "text/xml", TestHttpServer::soapAnswer("<Response/>")};
    });
    QProcess process;
    // runTester() would return only after the end of the run, when there is no process left to
    // look at, so the steps are taken one by one here.
    start(process,
          {QStringLiteral("--send"), sample("OrderStatus.xml"), QStringLiteral("--to"), server.url()});
    ASSERT_TRUE(process.waitForStarted());
    // Waits for the request to reach the server, because only then has the sender loaded what it
    // needs for a call. Looking right after the start could miss a library that is loaded later.
    for (int i = 0; i < 3000 && !arrived; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // On Linux this file lists each library mapped into the process. It must be read before the
    // release below: once the sender has ended, the file is gone.
    const QByteArray maps = readFile(QStringLiteral("/proc/%1/maps").arg(process.processId()));
    release = true;
    const Outcome run = finish(process);
    // Checked only after the release and finish(). Stopping the test earlier would leave the
    // sender waiting and the handler blocked while both are being destroyed.
    ASSERT_TRUE(arrived);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Guards the two checks after it: if the maps could not be read, the text would be empty and
    // would of course not name the browser engine either.
    EXPECT_TRUE(maps.contains("libQt6Core")) << "the maps of the running sender were read";
    EXPECT_FALSE(maps.contains("WebEngine"));
    EXPECT_FALSE(maps.contains("libqevbrowser"));
}

// --compare A B: a line per difference (path, kind, both values) and the exit status: 0 the same,
// 1 they differ, 2 a usage error or a document that cannot be read.
TEST(CommandLine, CompareWritesADifferenceALineAndSaysByItsExitStatus) {
    QTemporaryDir dir;
    const auto file = [&](const char* name, const QByteArray& xml) {
        const QString path = dir.filePath(QLatin1String(name));
        writeFile(path, xml);
        return path;
    };
    // The base document. Its second version below differs in ways that XML gives no meaning: a
    // declaration, line breaks between elements, the order of attributes, and a tab written as
    // "&#9;". The comparison must find them the same.
    const QString a = file("a.xml", "<Response><Stamp>1</Stamp><Row n=\"1\" k=\"x\"><V>a\tb</V></Row>"
                                    "<Row n=\"2\"><V>c</V></Row></Response>");
    const QString same = file("same.xml", "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n<Response>\n"
                                          "  <Stamp>1</Stamp>\n  <Row k=\"x\" n=\"1\"><V>a&#9;b</V></Row>\n"
                                          "  <Row n=\"2\"><V>c</V></Row>\n</Response>\n");
    const QString b = file("b.xml", "<Response><Stamp>2</Stamp><Row n=\"1\" k=\"x\"><V>a\"b</V></Row>"
                                    "<Row n=\"2\"><V>č</V><X/></Row></Response>");
    const QString bad = file("bad.xml", "<Response><Row></Response>");
    const QString none = dir.filePath(QStringLiteral("none.xml"));
    // A path gets an index only where several siblings share the name: Row[1] and Row[2], but
    // plain Stamp and V. Tabs and quotes within the values are escaped, so that each difference
    // stays on one line and its values can be told apart.
    const QByteArray all = "/Response/Stamp: changed text: \"1\" -> \"2\"\n"
                           "/Response/Row[1]/V: changed text: \"a\\tb\" -> \"a\\\"b\"\n"
                           "/Response/Row[2]/V: changed text: \"c\" -> \"č\"\n"
                           "/Response/Row[2]/X: extra element: (none) -> \"<X/>\"\n";
    struct Case {
        QStringList arguments;
        int exitCode;
        QByteArray out;
        const char* err; // contained in standard error
    };
    const QString compare = QStringLiteral("--compare");
    // Of the four differences, ignoring Stamp takes away one and ignoring V two, which leaves the
    // extra element X. With --limit 1 the status is still 1, and the note about the rest goes to
    // standard error, so standard output keeps its form of one difference a line.
    const std::vector<Case> cases = {
        {{compare, a, same}, 0, "", ""},
        {{compare, a, b}, 1, all, ""},
        {{compare, a, b, QStringLiteral("--ignore"), QStringLiteral("//Stamp"),
          QStringLiteral("--ignore=//V")},
         1,
         "/Response/Row[2]/X: extra element: (none) -> \"<X/>\"\n",
         ""},
        {{compare, a, b, QStringLiteral("--limit"), QStringLiteral("1")},
         1,
         all.left(all.indexOf('\n') + 1),
         "4 differences, the first 1 printed"},
        {{compare, a, none}, 2, "", "Cannot read the file"},
        {{compare, bad, a}, 2, "", "The first document cannot be compared: "},
        {{compare, a, bad}, 2, "", "The second document cannot be compared: "},
        {{compare, a}, 2, "", "--compare needs two values"},
        {{compare, a, b, QStringLiteral("--send"), sample("Shipment.xml")}, 2, "", "cannot go with --send"},
        {{QStringLiteral("--send"), sample("Shipment.xml"), QStringLiteral("--ignore"),
          QStringLiteral("//a")},
         2,
         "",
         "go with --compare"},
        {{compare, a, b, QStringLiteral("--ignore"), QStringLiteral("Stamp")}, 2, "", "cannot be read"},
        {{compare, a, b, QStringLiteral("--limit"), QStringLiteral("0")}, 2, "", "--limit takes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const Outcome run = runTester(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_EQ(run.out, c.out);
        // Every text contains the empty string, so a case with an empty err makes no statement
        // about standard error.
        EXPECT_TRUE(run.err.contains(c.err)) << run.err.toStdString();
    }
}

// The history from the command line: --save-history records a --send call beside the executable,
// --history lists the last calls newest first, --show prints a part of one, --compare takes ids.
TEST(CommandLine, HistoryVerbsRecordListShowAndCompare) {
    RunningDemo demo;
    QTemporaryDir home;
    // The history lies beside the executable. With a copy in a new folder it starts empty, the ids
    // begin at 1, and a history beside the built executable is left alone.
    const QString executable = home.filePath(QStringLiteral("qevtester"));
    ASSERT_TRUE(QFile::copy(kTester, executable));
    const QString history = home.filePath(QStringLiteral("qevtester.history"));
    const auto run = [&](const QStringList& arguments) {
        return runTester(arguments, {}, home.path(), executable);
    };
    const QString send = QStringLiteral("--send");
    const QString to = QStringLiteral("--to");
    const QString save = QStringLiteral("--save-history");

    const Outcome nothing = run({QStringLiteral("--history")});
    EXPECT_EQ(nothing.exitCode, 0);
    EXPECT_TRUE(nothing.out.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(history)) << "reading the history makes none";

    // Kept whole, because "--show 1" must later print exactly these bytes again.
    const Outcome first = run({send, sample("CustomerQuery.xml"), to, demoUrl(demo), save});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_EQ(run({send, sample("OrderStatus.xml"), to, demoUrl(demo), save}).exitCode, 0);
    // This call is refused and still gets recorded, as number 3. The order of the calls fixes the
    // ids that the cases below rely on: 1 is CustomerQuery, 2 is OrderStatus, 3 is this failure.
    EXPECT_EQ(
        run({send, sample("Shipment.xml"), to, QStringLiteral("http://127.0.0.1:1/soap/DUvoRuvozu"), save})
            .exitCode,
        1);
    EXPECT_EQ(run({send, sample("Shipment.xml"), to, demoUrl(demo)}).exitCode, 0); // not recorded

    // Reads the id at the start of each line. The ids are padded on the left, so the line is
    // trimmed before it is split. A line that does not begin with a number yields 0 and makes the
    // comparison fail.
    const auto ids = [](const QByteArray& listing) {
        QList<qint64> found;
        for (const QByteArray& line : listing.split('\n'))
            if (!line.isEmpty())
                found << line.trimmed().split(' ').value(0).toLongLong();
        return found;
    };
    const Outcome listed = run({QStringLiteral("--history")});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_EQ(ids(listed.out), (QList<qint64>{3, 2, 1}));
    EXPECT_TRUE(listed.out.split('\n').value(0).contains(" failure ")) << listed.out.toStdString();
    EXPECT_TRUE(listed.out.split('\n').value(1).contains(demoUrl(demo).toUtf8())) << listed.out.toStdString();

    struct Case {
        QStringList arguments;
        int exitCode;
        QByteArray out; // the whole standard output, or a part of it when `contains`
        bool contains = false;
        const char* err = ""; // contained in standard error
    };
    const QString grep = QStringLiteral("--grep");
    const QString show = QStringLiteral("--show");
    const QString part = QStringLiteral("--part");
    const QString compare = QStringLiteral("--compare");
    // In a listing the id is right-aligned in eight columns and followed by two spaces, which is
    // why "       3  " can match only at an id column. A search without a hit is no error: empty
    // output with status 0. An id that does not exist gives status 2.
    const std::vector<Case> cases = {
        {{QStringLiteral("--history"), QStringLiteral("1")}, 0, "       3  ", true},
        {{QStringLiteral("--history"), grep, QStringLiteral("north")}, 0, "       1  ", true},
        {{QStringLiteral("--history=2"), grep, QStringLiteral("nikjer")}, 0, ""},
        {{show, QStringLiteral("1")}, 0, first.out},
        {{show, QStringLiteral("2"), part, QStringLiteral("request")},
         0,
         "<OrderNumber>ORD-2024-0042</OrderNumber>",
         true},
        {{show, QStringLiteral("1"), part, QStringLiteral("request-envelope")},
         0,
         "&lt;CustomerQuery&gt;",
         true},
        {{show, QStringLiteral("1"), part, QStringLiteral("response-envelope")},
         0,
         "PrepareResponseResponse",
         true},
        {{show, QStringLiteral("3")}, 0, "<ErrorCode>2000</ErrorCode>", true},
        {{show, QStringLiteral("99")}, 2, "", false, "there is no call 99 in the history"},
        {{compare, QStringLiteral("1"), QStringLiteral("1")}, 0, ""},
        {{compare, QStringLiteral("1"), QStringLiteral("2")},
         1,
         "/Response/CustomerQueryResponse: missing element",
         true},
        {{compare, QStringLiteral("2"), QStringLiteral("99")},
         2,
         "",
         false,
         "There is no call 99 in the history"},
        {{show, QStringLiteral("one")}, 2, "", false, "--show takes the id of a recorded call"},
        {{show, QStringLiteral("1"), part, QStringLiteral("body")}, 2, "", false, "--part takes one of"},
        {{QStringLiteral("--history"), QStringLiteral("0")}, 2, "", false, "--history takes a whole number"},
        {{grep, QStringLiteral("x")}, 2, "", false, "--grep goes with --history"},
        {{send, sample("Shipment.xml"), save, QStringLiteral("--repeat"), QStringLiteral("2")},
         2,
         "",
         false,
         "cannot go with --repeat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const Outcome outcome = run(c.arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err.toStdString();
        if (c.contains)
            EXPECT_TRUE(outcome.out.contains(c.out)) << outcome.out.toStdString();
        else
            EXPECT_EQ(outcome.out, c.out);
        EXPECT_TRUE(outcome.err.contains(c.err)) << outcome.err.toStdString();
    }

    // A history that is no database: the call goes on as ever, the file stays as it was.
    writeFile(history, QByteArray(8192, 'x'));
    // The answer matters more than its record: the status stays 0 and the answer is printed, with
    // the failed recording only mentioned on standard error. When the history itself is asked for,
    // in the last check of this test, the same file gives status 1.
    const Outcome unrecorded = run({send, sample("CustomerQuery.xml"), to, demoUrl(demo), save});
    EXPECT_EQ(unrecorded.exitCode, 0);
    EXPECT_TRUE(unrecorded.out.contains("CustomerQueryResponse"));
    EXPECT_TRUE(unrecorded.err.contains("the call was not recorded: ")) << unrecorded.err.toStdString();
    EXPECT_TRUE(unrecorded.err.contains("is not a history file")) << unrecorded.err.toStdString();
    EXPECT_EQ(readFile(history), QByteArray(8192, 'x'));
    EXPECT_EQ(run({QStringLiteral("--history")}).exitCode, 1);
}

// The schema checks of a send and of --check: every failed check one line on standard error saying
// what was checked and what was found, and the exit status 1 for any of them; the request is sent
// all the same.
TEST(CommandLine, ChecksSayEachFailureOnALineAndByTheExitStatus) {
    RunningDemo demo;
    QTemporaryDir dir;
    const QString schema = demoSourcePath(QStringLiteral("schemas/DemoRequest.xsd"));
    const QString responseSchema = demoSourcePath(QStringLiteral("schemas/DemoResponse.xsd"));
    const QString refund = dir.filePath(QStringLiteral("Refund.xml"));
    writeFile(refund, "<Orders><Refund><Amount>5</Amount></Refund></Orders>");
    const QString wrongRegion = dir.filePath(QStringLiteral("WrongRegion.xml"));
    // The request stays well formed and only breaks the schema's list of allowed regions, so the
    // failure can come from nothing but the validation.
    writeFile(wrongRegion, readFile(sample("CustomerQuery.xml")).replace("North", "Central"));
    const QString notXml = dir.filePath(QStringLiteral("NotXml.txt"));
    writeFile(notXml, "not XML at all");
    const QString to = demoUrl(demo);
    const auto send = [&](const QString& file, const QStringList& checks) {
        return QStringList{QStringLiteral("--send"), file, QStringLiteral("--to"), to} + checks;
    };
    const QString validate = QStringLiteral("--validate");
    const QString expect = QStringLiteral("--expect");
    // Four expectations with three unmet give exactly three lines, since one that is met says
    // nothing. The limit of 86400000 ms is a whole day, so that case cannot fail by a slow
    // machine. A schema that cannot be compiled is found before the call, hence 0 calls sent.
    const struct {
        const char* title;
        QStringList arguments;
        int exitCode;
        QStringList errorLines; // each begins so, in order
        int sent;               // calls the demo service logs
    } cases[] = {
        {"every check passes",
         send(sample("CustomerQuery.xml"),
              {QStringLiteral("--schema"), schema, validate, expect, QStringLiteral("//Status"), expect,
               QStringLiteral("//RequestType=CustomerQuery"), expect, QStringLiteral("count(//Row) >= 1"),
               QStringLiteral("--max-time"), QStringLiteral("86400000")}),
         0,
         {},
         1},
        {"an invalid request, sent all the same",
         send(wrongRegion, {QStringLiteral("--schema"), schema, validate}),
         1,
         {QStringLiteral("qevtester: request against DemoRequest.xsd: line 5, column 29, "
                         "/Requests/CustomerQuery/Region: Element 'Region': [facet 'enumeration']")},
         1},
        {"expectations not met",
         send(sample("CustomerQuery.xml"),
              {expect, QStringLiteral("//RequestType=Other"), expect, QStringLiteral("//Nothing"), expect,
               QStringLiteral("count(//Row) > 100"), expect, QStringLiteral("//Status")}),
         1,
         {QStringLiteral("qevtester: expect //RequestType=Other: expected 'Other', found 'CustomerQuery'"),
          QStringLiteral("qevtester: expect //Nothing: selects nothing"),
          QStringLiteral("qevtester: expect count(//Row) > 100: is false")},
         1},
        {"an answer the response schema refuses",
         send(refund, {QStringLiteral("--response-schema"), responseSchema, validate}),
         1,
         {QStringLiteral(
             "qevtester: answer against DemoResponse.xsd: line 2, column 26, /Response/RefundResponse: "
             "Element 'RefundResponse': This element is not expected.")},
         1},
        {"a fault is no answer to check",
         send(notXml,
              {QStringLiteral("--response-schema"), responseSchema, validate, expect, QStringLiteral("//x")}),
         1,
         {QStringLiteral("qevtester: ")},
         1},
        {"a schema that cannot be compiled sends nothing",
         send(sample("CustomerQuery.xml"), {QStringLiteral("--schema"), notXml, validate}),
         1,
         {QStringLiteral("qevtester: The schema %1 cannot be compiled for checks").arg(notXml)},
         0},
        {"--check of a valid document",
         {QStringLiteral("--check"), sample("Shipment.xml"), QStringLiteral("--schema"), schema},
         0,
         {},
         0},
        {"--check of an invalid document",
         {QStringLiteral("--check"), wrongRegion, QStringLiteral("--schema"), schema},
         1,
         {QStringLiteral(
              "qevtester: %1 against DemoRequest.xsd: line 5, column 29, /Requests/CustomerQuery/Region")
              .arg(wrongRegion)},
         0},
        {"--check against the response schema",
         {QStringLiteral("--check"), sample("Shipment.xml"), QStringLiteral("--response-schema"),
          responseSchema},
         1,
         {QStringLiteral("qevtester: %1 against DemoResponse.xsd: line 2, column ")
              .arg(sample("Shipment.xml"))},
         0},
    };
    // The demo is shared, so its log keeps growing and the expected size is a running total: 1, 2,
    // 3, 4, 5 and then 5 to the end, because the last four cases send nothing.
    int sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const Outcome run = runTester(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        const QStringList lines = QString::fromLocal8Bit(run.err).split(u'\n', Qt::SkipEmptyParts);
        // Without expected lines, standard error has to be empty. With some, only the beginnings
        // of the first lines are compared, and lines after them are not looked at.
        if (c.errorLines.isEmpty()) {
            EXPECT_TRUE(lines.isEmpty()) << run.err.toStdString();
        }
        // value(i) yields an empty string past the end of the list, so a missing line fails the
        // comparison instead of reading out of range.
        for (qsizetype i = 0; i < c.errorLines.size(); ++i)
            EXPECT_TRUE(lines.value(i).startsWith(c.errorLines[i])) << lines.value(i).toStdString();
        // The title is wrapped in a string_view because comparing two char pointers with == would
        // compare addresses. When the call ended in a fault there is no answer, so the schema and
        // the expectation must not add failures of their own to the one reported.
        if (std::string_view(c.title) == "a fault is no answer to check") {
            EXPECT_FALSE(run.err.contains("answer against")) << run.err.toStdString();
            EXPECT_FALSE(run.err.contains("expect //x")) << run.err.toStdString();
        }
        // The verdict of --check goes to standard output and begins with the file as it was given,
        // for valid and invalid documents alike.
        if (c.arguments.first() == QLatin1String("--check")) {
            EXPECT_TRUE(run.out.startsWith(c.arguments[1].toLocal8Bit() + ": ")) << run.out.toStdString();
        }
        sent += c.sent;
        EXPECT_EQ(demo.waitForLog(sent).size(), sent);
    }
}

// --max-time measures the whole call: a service that takes longer fails the check.
TEST(CommandLine, MaxTimeFailsACallThatTookLonger) {
    // The server takes 300 ms and the limit is 100 ms. A slow machine can only make the call
    // longer, so the check fails reliably without depending on exact timing.
    TestHttpServer slow([](const RecordedRequest&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return CannedResponse{200, "text/xml; charset=\"utf-8\"", TestHttpServer::soapAnswer("<Response/>")};
    });
    const Outcome run = runTester({QStringLiteral("--send"), sample("Shipment.xml"), QStringLiteral("--to"),
                                   slow.url(), QStringLiteral("--max-time"), QStringLiteral("100")});
    // The answer itself is good, so the status 1 can come only from the time limit. The measured
    // time varies from run to run, and the match therefore ends just before it.
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.startsWith("qevtester: max-time 100 ms: the call took ")) << run.err.toStdString();
}
