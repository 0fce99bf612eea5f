// qevtester --send and --run with placeholders: values from an environment file, --var and a data file;
// a placeholder without a value stops the send before anything goes out; secrets reach the wire only.
#include "DemoServer.h"
#include "cli/TesterProcess.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qev;
using namespace qev::test;

namespace {

// These tests run the tester as a child process and judge it by its exit status, its two output
// streams, the calls the demo service logged and the files left on disk. Each test has a fixture
// of its own, so it starts with an empty temporary folder and a fresh demo server. Input files are
// written into that folder first, then passed by full path on the command line. The secret travels
// only through a process variable, so its bytes in an output or a file can only have come from the
// client.
const QByteArray kSecret = "Tok-3141-never-kept";

class CommandLineVariables : public testing::Test {
protected:
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/soap/DUvoRuvozu").arg(demo.port()); }
    QString file(const char* name) const { return home.filePath(QLatin1String(name)); }
    // The client copied into the folder, so that its history and settings lie there.
    TesterSetting inHome() {
        // The copy is made on the first call and used again on later ones, so a second run finds
        // the history the first one saved. QFile::copy does not overwrite and returns false when
        // the target exists, which is why the check comes first.
        const QString program = file("qevtester");
        if (!QFile::exists(program)) {
            const QString built = QStringLiteral(QEV_TESTER_PATH);
            EXPECT_TRUE(QFile::copy(built, program));
            EXPECT_TRUE(QFile::copy(QFileInfo(built).dir().filePath(QStringLiteral("qevportal.xslt")),
                                    file("qevportal.xslt")));
        }
        // The value goes in as a process variable; the environment file only names it with
        // ${env:QEV_TEST_TOKEN}.
        return {home.path(), program, {{QStringLiteral("QEV_TEST_TOKEN"), QString::fromUtf8(kSecret)}}};
    }
    // Every file in the folder that holds the bytes.
    QStringList filesHolding(const QByteArray& bytes) const {
        QStringList found;
        // QDir::Files alone would pass over hidden files, and without Subdirectories the out
        // folder would not be searched.
        QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            // A file that cannot be opened counts as not holding the bytes.
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(bytes))
                found << f.fileName();
        }
        return found;
    }

    RunningDemo demo;
    QTemporaryDir home;
};

} // namespace

TEST_F(CommandLineVariables, EnvironmentAndVarFillTheRequestAndTheAddressAndSecretsStayOnTheWire) {
    // The word secret before token marks the value for masking and is no part of the name: the
    // request asks for ${token}.
    const QByteArray environment = "# the demo of this test\naddress = " + url().toUtf8() +
                                   "\nfrom = from the environment\nsecret token = ${env:QEV_TEST_TOKEN}\n";
    writeFile(file("staging.env"), environment);
    // The note already holds an escaped character beside its placeholder, so the test sees both
    // that a filled-in value is escaped and that the text around it is not escaped a second time.
    writeFile(
        file("ping.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Ping>\n  <From>${from}</From>\n  <To>${token}</To>\n  <Note>a&lt;b ${note}</Note>\n</Ping>\n");
    // No --to is given, so the address has to come from staging.env. The envelope goes to the
    // error stream, which is why that stream is searched for the secret too.
    const TesterOutcome sent = runTesterProcess(
        {QStringLiteral("--send"), file("ping.xml"), QStringLiteral("--env"), file("staging.env"),
         QStringLiteral("--var"), QStringLiteral("note=x<y&z"), QStringLiteral("--envelope"),
         QStringLiteral("--save-history"), QStringLiteral("--out"), file("out")},
        inHome());
    ASSERT_EQ(sent.exitCode, 0) << sent.err.toStdString();
    // The service echoes what it got: the environment's value, the escaped --var value, the secret masked.
    EXPECT_TRUE(sent.out.contains("<From>from the environment</From>")) << sent.out.toStdString();
    // The value x<y&z becomes x&lt;y&amp;z, while the a&lt;b written in the file stays as it was.
    EXPECT_TRUE(sent.out.contains("<Note>a&lt;b x&lt;y&amp;z</Note>")) << sent.out.toStdString();
    // The mask is four dots for a secret of 19 characters, so it does not give away the length.
    EXPECT_TRUE(sent.out.contains(QStringLiteral("<To>••••</To>").toUtf8())) << sent.out.toStdString();
    EXPECT_FALSE(sent.out.contains(kSecret));
    EXPECT_FALSE(sent.err.contains(kSecret));
    EXPECT_TRUE(sent.err.contains("--- request envelope ---"));
    EXPECT_EQ(demo.waitForLog(1).size(), 1) << "sent to the environment's address";

    // The history keeps the call with the secret masked.
    const TesterOutcome listed = runTesterProcess({QStringLiteral("--history")}, inHome());
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    // The id is the first word of the listing. An empty listing gives an empty id, not an index
    // out of range.
    const QByteArray id = listed.out.trimmed().split(' ').value(0);
    const TesterOutcome shown = runTesterProcess({QStringLiteral("--show"), QString::fromUtf8(id)}, inHome());
    ASSERT_EQ(shown.exitCode, 0) << shown.err.toStdString();
    EXPECT_TRUE(shown.out.contains(QStringLiteral("••••").toUtf8())) << shown.out.toStdString();
    EXPECT_FALSE(shown.out.contains(kSecret));
    // Nor is it in any file the client wrote: the history, tmp.xml and tmp.html of --out.
    EXPECT_TRUE(readFile(file("out/tmp.xml")).contains(QStringLiteral("<To>••••</To>").toUtf8()));
    // This comes after all three runs, so it also covers what listing and showing the history may
    // have written. The input files lie in the same folder, so none of them may spell the secret
    // out.
    EXPECT_EQ(filesHolding(kSecret), QStringList());
}

TEST_F(CommandLineVariables, APlaceholderWithoutAValueStopsTheSendWithItsPlaceAndExitTwo) {
    // The placeholder stands on the third line of the file, which is the line the first case
    // expects in the message.
    writeFile(file("ping.xml"), "<Ping>\n  <From>qevtester</From>\n  <To>${nowhere}</To>\n</Ping>\n");
    writeFile(file("ping-env.xml"), "<Ping><From>${env:QEV_TEST_SURELY_UNSET}</From></Ping>\n");
    // Each case leaves one kind of placeholder open. The address case sets nowhere=1, so the
    // request is complete and ${host} alone can stop the send.
    const struct {
        const char* name;
        QStringList arguments;
        QString message;
    } cases[] = {
        {"InTheRequest",
         {QStringLiteral("--send"), file("ping.xml"), QStringLiteral("--to"), url()},
         QStringLiteral("%1, line 3").arg(file("ping.xml"))},
        {"InTheAddress",
         {QStringLiteral("--send"), file("ping.xml"), QStringLiteral("--to"),
          QStringLiteral("http://${host}/soap"), QStringLiteral("--var"), QStringLiteral("nowhere=1")},
         QStringLiteral("--to")},
        {"AnUnsetProcessVariable",
         {QStringLiteral("--send"), file("ping-env.xml"), QStringLiteral("--to"), url()},
         QStringLiteral("${env:QEV_TEST_SURELY_UNSET}")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TesterOutcome sent = runTesterProcess(c.arguments);
        EXPECT_EQ(sent.exitCode, 2) << sent.err.toStdString();
        EXPECT_TRUE(sent.err.contains(c.message.toUtf8())) << sent.err.toStdString();
        EXPECT_TRUE(sent.err.contains("nothing was sent")) << sent.err.toStdString();
        EXPECT_TRUE(sent.out.isEmpty());
    }
    // Each process has ended before runTesterProcess returns, so no call can still be on its way
    // and the log is read without waiting.
    EXPECT_EQ(demo.log(), QStringList());
}

TEST_F(CommandLineVariables, RepeatedCallsEachTakeTheirOwnSequenceNumber) {
    // A recording server stands in for the demo here because the test has to read the body of each
    // request.
    TestHttpServer server([](const RecordedRequest&) {
        CannedResponse answer;
        answer.body = TestHttpServer::soapAnswer("<Response/>");
        return answer;
    });
    writeFile(file("ping.xml"), "<Ping><From>call-${seq}-end</From></Ping>");
    const TesterOutcome sent =
        runTesterProcess({QStringLiteral("--send"), file("ping.xml"), QStringLiteral("--to"), server.url(),
                          QStringLiteral("--repeat"), QStringLiteral("3")});
    ASSERT_EQ(sent.exitCode, 0) << sent.err.toStdString();
    QStringList seen;
    // The text on both sides of the number makes the match exact: call-1-end is not found in
    // call-11-end.
    for (const RecordedRequest& request : server.requests())
        for (int n = 1; n <= 3; ++n)
            if (request.body.find("call-" + std::to_string(n) + "-end") != std::string::npos)
                seen << QString::number(n);
    // Sorting makes the order of arrival irrelevant. Duplicates stay in the list, so numbers 1, 1
    // and 3 would fail just as a missing call would.
    seen.sort();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
}

TEST_F(CommandLineVariables, ARunTakesTheEnvironmentsAddressAndOneDataFileForEveryCase) {
    writeFile(file("here.env"), "address = " + url().toUtf8() + "\n");
    // The first row has a comma inside quotes, the second has markup characters that must not
    // break the request. The name column supplies the label in brackets, as in Customer[first].
    writeFile(file("rows.csv"), "name,customer,region,contact\r\n"
                                "first,C-9,West,\"Novak, Ana\"\r\n"
                                "second,C-10,East,Eva <& Co>\r\n");
    const TesterOutcome run = runTesterProcess(
        {QStringLiteral("--run"), demoSourcePath(QStringLiteral("suite/lookup")), QStringLiteral("--env"),
         file("here.env"), QStringLiteral("--data"), file("rows.csv")});
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("Customer[first]")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("Customer[second]")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("2 passed")) << run.out.toStdString();
    // Two data rows make two calls, both to the address in here.env, since the command line gives
    // none.
    EXPECT_EQ(demo.waitForLog(2).size(), 2);

    // An environment that cannot be found ends with the same exit status 2 as a placeholder
    // without a value, and the message repeats the name asked for.
    const TesterOutcome missing =
        runTesterProcess({QStringLiteral("--run"), demoSourcePath(QStringLiteral("suite/lookup")),
                          QStringLiteral("--env"), QStringLiteral("no-such-environment")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains("no-such-environment")) << missing.err.toStdString();
}
