// The mock's choice of an answer over real suite folders: rules (namespaces under other prefixes,
// sequences), the exact match less ignored paths and placeholders, nearest, default, the "No recorded
// answer" fault; the rules file's faults by line; behaviours and schema checks of requests.
#include "demo/DemoEnvelope.h"
#include "mock/MockError.h"
#include "mock/MockService.h"
#include "mock/SuiteCasesLoading.h"
#include "suite/CaseChecks.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qev;
using namespace qev::mock;
using qev::test::writeFile;

namespace {

// toHtmlEscaped turns the markup of the request into entities, so the document travels as the text
// of ARequest and not as child elements. An entity already in the request is escaped once more:
// "&amp;" leaves here as "&amp;amp;".
QByteArray envelopeOf(const QString& request) {
    return QStringLiteral(
               "<?xml version=\"1.0\"?><SOAP-ENV:Envelope "
               "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
               "<NS1:PrepareResponse xmlns:NS1=\"urn:UQEVPortalIntf-DUVORuvozu\"><ARequest>%1</ARequest>"
               "</NS1:PrepareResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>")
        .arg(request.toHtmlEscaped())
        .toUtf8();
}

// The return text (the response document) of an answer envelope, or the faultstring of a fault.
QString answerText(const MockReply& reply) {
    // The backreference ties the closing tag to the name that opened, [^>]* lets the opening tag
    // carry attributes, and the dot option lets the text run over several lines. Without a match,
    // captured(2) is empty and so is the result, which then fails a comparison instead of stopping
    // the test.
    const QString body = QString::fromUtf8(reply.body);
    static const QRegularExpression part(QStringLiteral("<(return|faultstring)[^>]*>(.*)</\\1>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = part.match(body);
    QString text = m.captured(2);
    // The ampersand has to come last. Text that was escaped twice, such as "&amp;lt;", then
    // becomes "&lt;" and keeps its inner layer; with the ampersand first it would go on to "<".
    text.replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

// gtest makes a new fixture object for each test, so each starts with an empty suite folder of its
// own. Tests write cases and rules first and build a MockService afterwards, because the service
// takes its suite from that folder.
class MockSuite : public testing::Test {
protected:
    // A case is a set of files that share a name: request, expected answer and, when there is
    // something to put in it, a checks file with ignored paths, behaviours or a schema.
    void addCase(const QString& name, const QString& request, const QString& expected,
                 const QString& checks = {}) {
        writeFile(path(name + QStringLiteral(".request.xml")), request.toUtf8());
        writeFile(path(name + QStringLiteral(".expected.xml")), expected.toUtf8());
        if (!checks.isEmpty())
            writeFile(path(name + QStringLiteral(".checks")), checks.toUtf8());
    }
    // One file name for the whole folder: a test that calls this again means the new text to stand
    // in place of the old, as the table of faults does for each row.
    void rules(const QString& text) { writeFile(path(QStringLiteral("mock.rules")), text.toUtf8()); }
    QString path(const QString& name) const { return dir.filePath(name); }
    // Each call builds another service over the folder, so a test that changes the files calls it
    // again, and a test that follows a sequence or a run of draws has to keep one object. Without
    // a seed the option stays empty.
    MockService service(std::optional<quint64> seed = std::nullopt) const {
        MockOptions options;
        options.suiteFolder = dir.path();
        options.seed = seed;
        return MockService(options);
    }
    // Builds a service only to see whether its constructor throws. "<started>" stands for no
    // fault; it contains none of the expected messages, so a start that should have failed shows
    // up in the test's output. An exception other than MockError passes through and fails the
    // test.
    QString startFault() const {
        try {
            service();
        } catch (const MockError& e) {
            return e.message();
        }
        return QStringLiteral("<started>");
    }

    // Removed with all its files when the fixture goes, which is after the services that the test
    // body holds.
    QTemporaryDir dir;
};

// Serves both as recorded request and as request sent. The stamp is fixed, so two calls with the
// same id give identical text, and a test that needs another stamp writes the document out.
QString order(const QString& id) {
    return QStringLiteral("<Requests><Order><Id>%1</Id><Stamp>t1</Stamp></Order></Requests>").arg(id);
}

// The text given is usually the case's name, so an answer shows by itself which case it came from.
QString answer(const QString& what) {
    return QStringLiteral("<Response><Answer>%1</Answer></Response>").arg(what);
}

} // namespace

// One suite takes requests through a rule, a sequence, the recorded request and the default. The
// documents are chosen so that each one can be settled by only one of these, which makes the case
// name proof of the way taken.
TEST_F(MockSuite, EachWayOfChoosingInItsOrder) {
    addCase(QStringLiteral("a"), order(QStringLiteral("1")), answer(QStringLiteral("a")));
    // Only this case ignores the stamp; "a" compares it. The pair shows that ignored paths belong
    // to a case and not to the suite.
    addCase(QStringLiteral("b"), order(QStringLiteral("2")), answer(QStringLiteral("b")),
            QStringLiteral("ignore //Stamp\n"));
    addCase(QStringLiteral("ping"), QStringLiteral("<Ping/>"), answer(QStringLiteral("ping")));
    // No request below is <None/>, so an answer from this case can come only from the default
    // line.
    addCase(QStringLiteral("fallback"), QStringLiteral("<None/>"), answer(QStringLiteral("fallback")));
    rules(QStringLiteral("# prefixes of the rules, not the caller's\n"
                         "namespace q urn:example:ping\n"
                         "when /q:Ping answer ping\n"
                         "when //Id=7 and //Stamp sequence a b ping\n"
                         "default fallback\n"));
    // One service for the whole test: the position in the sequence has to carry over from call to
    // call.
    const MockService s = service();
    // Joins the name and the answer with a colon, so one comparison covers both. Where only the
    // choice matters, section(u':', 0, 0) keeps the part before the first colon.
    const auto served = [&s](const QString& request) {
        const MockReply r = s.answer(envelopeOf(request));
        return r.caseName + u':' + answerText(r);
    };
    // A namespace matched by its URI whatever prefix the caller wrote, and not without it.
    EXPECT_EQ(served(QStringLiteral("<z:Ping xmlns:z=\"urn:example:ping\"/>")),
              QStringLiteral("ping:") + answer(QStringLiteral("ping")));
    // The same namespace as a default one, with no prefix at all, still has to meet the rule's
    // q:Ping.
    EXPECT_EQ(served(QStringLiteral("<Ping xmlns=\"urn:example:ping\"/>")).section(u':', 0, 0),
              QStringLiteral("ping"));
    // A sequence answers in turn, then from its first again.
    QStringList turns;
    // Four calls over a list of three: a, b, ping, then a again. The request has Id 7, which no
    // case records, so the rule alone picks the case, and a case may answer a request quite unlike
    // its own.
    for (int i = 0; i < 4; ++i)
        turns << served(order(QStringLiteral("7"))).section(u':', 0, 0);
    EXPECT_EQ(turns, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("ping"),
                                  QStringLiteral("a")}));
    // The same request less the case's ignored paths, white space and attribute order aside.
    EXPECT_EQ(
        served(QStringLiteral("<Requests>\n  <Order><Id>2</Id><Stamp>other</Stamp></Order>\n</Requests>")),
        QStringLiteral("b:") + answer(QStringLiteral("b")));
    // Id 1 fails the rule's test for 7, so the choice falls through to the recorded request of
    // "a", whose stamp is t1 as well.
    EXPECT_EQ(served(order(QStringLiteral("1"))).section(u':', 0, 0), QStringLiteral("a"));
    // A changed stamp is a difference for a case that does not ignore it: the default answers.
    EXPECT_EQ(served(QStringLiteral("<Requests><Order><Id>1</Id><Stamp>t2</Stamp></Order></Requests>"))
                  .section(u':', 0, 0),
              QStringLiteral("fallback"));
    // <Ping/> without the namespace is not the rule's, but it is the recorded request of "ping".
    EXPECT_EQ(served(QStringLiteral("<Ping/>")).section(u':', 0, 0), QStringLiteral("ping"));
}

// The same request goes first to a suite without rules and then to one with nearest switched on:
// the case that the fault only names becomes the case that answers.
TEST_F(MockSuite, NearestAndTheNoMatchFaultNameTheClosestCase) {
    addCase(QStringLiteral("one"),
            QStringLiteral("<Requests><Order><Id>1</Id><Qty>5</Qty><Note>x</Note></Order></Requests>"),
            answer(QStringLiteral("one")));
    addCase(QStringLiteral("two"),
            QStringLiteral("<Requests><Order><Id>2</Id><Qty>9</Qty><Note>y</Note></Order></Requests>"),
            answer(QStringLiteral("two")));
    // Differs from "two" in Note alone but from "one" in Id, Qty and Note, so the closest case is
    // beyond doubt.
    const QString near =
        QStringLiteral("<Requests><Order><Id>2</Id><Qty>9</Qty><Note>z</Note></Order></Requests>");
    {
        const MockReply r = service().answer(envelopeOf(near));
        // A request without a match comes back as a SOAP fault with status 500 and an empty case
        // name; the name of the closest case appears only in the text.
        EXPECT_EQ(r.status, 500);
        EXPECT_TRUE(r.caseName.isEmpty());
        // The recorded text stands left of the arrow and the text sent on the right: "y" is from
        // the case, "z" from the request.
        EXPECT_EQ(answerText(r),
                  QStringLiteral("No recorded answer: the closest case is two, first difference "
                                 "/Requests/Order/Note: changed text: \"y\" -> \"z\""));
    }
    rules(QStringLiteral("nearest on\n"));
    // A new service, since the one above was built before the rules file existed.
    const MockReply r = service().answer(envelopeOf(near));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.caseName, QStringLiteral("two"));
    // A request that is no XML matches only a case whose request is the same text.
    const MockReply text = service().answer(envelopeOf(QStringLiteral("not <xml")));
    // Nearest is still on here, yet the answer is a fault: text that does not parse has no
    // elements by which a closest case could be measured.
    EXPECT_EQ(answerText(text),
              QStringLiteral("No recorded answer: the request is no XML document and no case records it"));
}

// A placeholder in a recorded request matches whatever stands there and keeps it for the expected
// document of the same case. The answer can also take text from the request by path, or a
// generated uuid.
TEST_F(MockSuite, PlaceholdersOfTheRequestGiveTheirValuesToTheAnswer) {
    addCase(QStringLiteral("q1"),
            QStringLiteral("<SessionQuery><SessionId>${session}</SessionId><Item>${client} asks, call "
                           "1</Item></SessionQuery>"),
            QStringLiteral(
                "<Response><Id>${session}</Id><Who>${client}</Who><Echo>${request:/SessionQuery/Item}</Echo>"
                "<Built>${uuid}</Built></Response>"));
    // Differs from q1 only in the fixed end of Item, "call 2" for "call 1". The text around a
    // placeholder therefore still decides which case matches.
    addCase(QStringLiteral("q2"),
            QStringLiteral("<SessionQuery><SessionId>${session}</SessionId><Item>${client} asks, call "
                           "2</Item></SessionQuery>"),
            QStringLiteral("<Response><Call>2</Call><Id>${session}</Id></Response>"));
    // No placeholder of its request gives "undefined" a value. The suite still loads; the fault
    // comes only when this case has to answer.
    addCase(QStringLiteral("bad"), QStringLiteral("<Other/>"),
            QStringLiteral("<Response>${undefined}</Response>"));
    const MockService s = service();
    // The request holds "me &amp; you", so the value taken is "me & you". It has to be escaped
    // again when it is put into the answer, or the response would not be well-formed XML.
    const MockReply first = s.answer(envelopeOf(QStringLiteral(
        "<SessionQuery><SessionId>S-42</SessionId><Item>me &amp; you asks, call 1</Item></SessionQuery>")));
    EXPECT_EQ(first.caseName, QStringLiteral("q1"));
    const QString text = answerText(first);
    // Compares only up to <Built>, because the uuid after it cannot be known beforehand; its form
    // is checked separately as 36 characters of lower-case hex digits and hyphens.
    EXPECT_TRUE(text.startsWith(QStringLiteral("<Response><Id>S-42</Id><Who>me &amp; you</Who>"
                                               "<Echo>me &amp; you asks, call 1</Echo><Built>")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("<Built>[0-9a-f-]{36}</Built>"))))
        << text.toStdString();
    const MockReply second = s.answer(envelopeOf(QStringLiteral(
        "<SessionQuery><SessionId>S-7</SessionId><Item>x asks, call 2</Item></SessionQuery>")));
    // The same service answered S-42 just before, so S-7 here shows that captured values last for
    // one call only.
    EXPECT_EQ(answerText(second), QStringLiteral("<Response><Call>2</Call><Id>S-7</Id></Response>"));
    // An expected document that cannot be made is a fault that says why.
    const MockReply bad = s.answer(envelopeOf(QStringLiteral("<Other/>")));
    EXPECT_EQ(bad.status, 500);
    EXPECT_TRUE(answerText(bad).startsWith(QStringLiteral("The expected document of bad cannot be made:")))
        << answerText(bad).toStdString();
}

// Builds a suite of 2000 cases, c0000 to c1999, that differ in Id alone, so a slip in the lookup
// would return a neighbour's answer.
TEST_F(MockSuite, ManyCasesAreFoundByTheirRequestAlone) {
    for (int i = 0; i < 2000; ++i)
        addCase(QStringLiteral("c%1").arg(i, 4, 10, QLatin1Char('0')), order(QString::number(i)),
                answer(QString::number(i)), i % 2 ? QStringLiteral("ignore //Stamp\n") : QString());
    const MockService s = service();
    // Takes both ends and the middle of the range, and both kinds of case: 0 and 1998 compare the
    // stamp, while 1, 999 and 1999 ignore it.
    for (int i : {0, 1, 999, 1998, 1999}) {
        const MockReply r = s.answer(envelopeOf(order(QString::number(i))));
        EXPECT_EQ(r.caseName, QStringLiteral("c%1").arg(i, 4, 10, QLatin1Char('0')));
        EXPECT_EQ(answerText(r), answer(QString::number(i)));
    }
}

// Faults in the files have to surface when the service is built and not at the first call they
// would affect. Each row pairs a rules text with a part of the message it must cause.
TEST_F(MockSuite, AFaultOfTheRulesFileStopsTheStartWithItsLine) {
    addCase(QStringLiteral("a"), order(QStringLiteral("1")), answer(QStringLiteral("a")));
    const struct {
        const char* rules;
        const char* fault;
    } table[] = {
        {"when //Id answer missing\n", "mock.rules, line 1: the suite has no case 'missing'"},
        {"# x\n\nwhen //Id[ answer a\n", "mock.rules, line 3: '//Id[' is not an XPath expression"},
        {"when /p:Order answer a\n", "mock.rules, line 1: the prefix 'p' of '/p:Order' is not declared"},
        {"namespace p urn:a\nwhen /p:Order answer a delay 5-1\n",
         "mock.rules, line 2: delay 5-1: the least delay"},
        {"when //Id answer a fault soap Server \"open\n", "mock.rules, line 1: a quoted text is not closed"},
        {"when //Id answer a b\n", "mock.rules, line 1: answer takes one case"},
        {"when //Id\n", "mock.rules, line 1: a when line needs answer CASE"},
        {"default nothing\n", "mock.rules, line 1: the suite has no case 'nothing'"},
        {"respond a\n", "mock.rules, line 1: unknown statement 'respond'"},
        {"when //Id answer a trickle 0\n", "mock.rules, line 1: trickle takes a whole number from 1"},
        {"schema missing.xsd\n", "mock.rules: "},
    };
    for (const auto& row : table) {
        rules(QString::fromUtf8(row.rules));
        const QString fault = startFault();
        // Looks for a part of the message, so a row can stop where the wording of another library
        // or a path on this machine would begin.
        EXPECT_TRUE(fault.contains(QString::fromUtf8(row.fault)))
            << row.rules << " gave: " << fault.toStdString();
    }
    // A behaviour line of a case's checks file that cannot be read names that file and line.
    rules({});
    // The first line is a good one and the fault is in the second, so the number shows that lines
    // of both kinds are counted together.
    writeFile(path(QStringLiteral("a.checks")), "ignore //Stamp\ndelay soon\n");
    EXPECT_TRUE(startFault().contains(QStringLiteral("a.checks, line 2: delay takes a whole number")))
        << startFault().toStdString();
}

// Behaviours may stand in a case's checks file, as for slow and broken, or at the end of a when
// line, as for gone and flaky. Both reach the caller through the fields of MockReply.
TEST_F(MockSuite, BehavioursOfRulesAndChecksFiles) {
    addCase(QStringLiteral("slow"), order(QStringLiteral("1")), answer(QStringLiteral("slow")),
            QStringLiteral("delay 20-40\ntrickle 100\n"));
    // Past the C++ escapes the file reads "Out of \"stock\"", with the inner quotes escaped by
    // backslashes; the fault must carry them as plain quotes.
    addCase(QStringLiteral("broken"), order(QStringLiteral("2")), answer(QStringLiteral("broken")),
            QStringLiteral("fault soap SOAP-ENV:Server \"Out of \\\"stock\\\"\"\n"));
    addCase(QStringLiteral("gone"), order(QStringLiteral("3")), answer(QStringLiteral("gone")));
    addCase(QStringLiteral("flaky"), order(QStringLiteral("4")), answer(QStringLiteral("flaky")));
    // The first rule puts two behaviours on one line, a bare HTTP status and a cut after 10 bytes.
    // In the second, fail 50 is a chance in percent.
    rules(
        QStringLiteral("when //Id=3 answer gone fault http 503 cut 10\nwhen //Id=4 answer flaky fail 50\n"));
    // The seed makes each run draw the same delays, but the limits checked below hold for any
    // seed.
    const MockService s = service(7);
    // Twenty draws, because a single one could fall between 20 and 40 by luck. The trickle rate is
    // fixed and must be the same each time.
    for (int i = 0; i < 20; ++i) {
        const MockReply slow = s.answer(envelopeOf(order(QStringLiteral("1"))));
        EXPECT_GE(slow.delayMs, 20);
        EXPECT_LE(slow.delayMs, 40);
        EXPECT_EQ(slow.trickleBytesPerSecond, 100);
    }
    const MockReply broken = s.answer(envelopeOf(order(QStringLiteral("2"))));
    EXPECT_EQ(broken.status, 500);
    EXPECT_EQ(answerText(broken), QStringLiteral("Out of \"stock\""));
    EXPECT_TRUE(broken.body.contains("<faultcode>SOAP-ENV:Server</faultcode>"));
    const MockReply gone = s.answer(envelopeOf(order(QStringLiteral("3"))));
    EXPECT_EQ(gone.status, 503);
    // An http fault sends its status alone, without a SOAP body, while the cut is still passed on
    // in its own field.
    EXPECT_TRUE(gone.body.isEmpty());
    EXPECT_EQ(gone.cutBytes, 10);

    // The same seed draws the same failures; about half fail.
    const auto failures = [this](quint64 seed) {
        // A new service for each run starts its draws from the seed again; a shared one would
        // carry on where the last run stopped. The result is one letter per call, F for a failure.
        const MockService flaky = service(seed);
        QString drawn;
        for (int i = 0; i < 200; ++i)
            drawn += flaky.answer(envelopeOf(order(QStringLiteral("4")))).status == 500 ? u'F' : u'.';
        return drawn;
    };
    const QString once = failures(11);
    EXPECT_EQ(once, failures(11));
    EXPECT_NE(once, failures(12));
    // With a chance of 50 percent, about 100 of 200 calls fail, with a standard deviation near 7.
    // The limits of 50 and 150 are far outside that and still catch a chance that is ignored or
    // taken as never or always.
    EXPECT_GT(once.count(u'F'), 50);
    EXPECT_LT(once.count(u'F'), 150);

    // A suite run reads past the behaviour lines of a checks file: they are the mock's.
    const suite::CaseChecks checks = suite::readCaseChecks(path(QStringLiteral("slow.checks")), dir.path());
    // slow.checks holds only a delay and a trickle line, so nothing may be left over as an ignored
    // path, and reading it must not throw.
    EXPECT_TRUE(checks.ignoredPaths.isEmpty());
}

// A schema can be named in a case's checks file, where it holds for that case, or in the rules,
// where it holds for each request. The test goes through both with the same schema file.
TEST_F(MockSuite, RequestsAreCheckedAgainstTheSchemaNamed) {
    writeFile(path(QStringLiteral("Order.xsd")),
              "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
              "<xs:element name=\"Requests\"><xs:complexType><xs:sequence>"
              "<xs:element name=\"Order\"><xs:complexType><xs:sequence>"
              "<xs:element name=\"Id\" type=\"xs:int\"/><xs:element name=\"Stamp\" type=\"xs:string\"/>"
              "</xs:sequence></xs:complexType></xs:element></xs:sequence></xs:complexType></xs:element></"
              "xs:schema>");
    addCase(QStringLiteral("a"), order(QStringLiteral("1")), answer(QStringLiteral("a")));
    // Id is declared as xs:int, so the "x" of this case breaks the schema while the "1" of case
    // "a" would meet it. Recording such a request does not stop the service from starting.
    addCase(QStringLiteral("b"), order(QStringLiteral("x")), answer(QStringLiteral("b")),
            QStringLiteral("schema Order.xsd\n"));
    // The case's own schema: its recorded request is not valid, and neither is the same request sent.
    const MockReply b = service().answer(envelopeOf(order(QStringLiteral("x"))));
    EXPECT_EQ(b.status, 500);
    EXPECT_TRUE(answerText(b).contains(QStringLiteral("The request is not valid against")))
        << answerText(b).toStdString();
    EXPECT_TRUE(answerText(b).contains(QStringLiteral("Id"))) << answerText(b).toStdString();
    // Matches "a", which names no schema: the one named by "b" must not reach other cases.
    EXPECT_EQ(service().answer(envelopeOf(order(QStringLiteral("1")))).status, 200);
    // The rules' schema checks every request before a case is chosen.
    rules(QStringLiteral("schema Order.xsd\n"));
    // <Unknown/> is no recorded request either. A fault that names Order.xsd, and not the one for
    // a missing answer, shows that validation came first.
    const MockReply other = service().answer(envelopeOf(QStringLiteral("<Unknown/>")));
    EXPECT_EQ(other.status, 500);
    EXPECT_TRUE(answerText(other).contains(QStringLiteral("Order.xsd"))) << answerText(other).toStdString();
}

// Input that never gets as far as a case still receives a SOAP fault with status 500, and entity
// definitions are refused in both documents a call holds: the envelope and the request inside it.
TEST_F(MockSuite, AnEnvelopeThatIsNoCallAndAHostileRequestAreFaults) {
    addCase(QStringLiteral("a"), order(QStringLiteral("1")), answer(QStringLiteral("a")));
    const MockService s = service();
    // Well-formed XML, so the refusal comes from the missing envelope and not from the parser.
    const MockReply notSoap = s.answer("<html/>");
    EXPECT_EQ(notSoap.status, 500);
    EXPECT_TRUE(answerText(notSoap).contains(QStringLiteral("not a SOAP 1.1 envelope")));
    // Entities in the envelope are refused before anything expands them.
    const QByteArray bomb =
        "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
        "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
        "<NS1:PrepareResponse xmlns:NS1=\"urn:UQEVPortalIntf-DUVORuvozu\"><ARequest>&d;&d;&d;</ARequest>"
        "</NS1:PrepareResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    // Each level repeats the one below ten times: a is 10 characters, b 100, c 1,000 and d 10,000,
    // so the three references would grow to 30,000.
    const MockReply refused = s.answer(bomb);
    EXPECT_EQ(refused.status, 500);
    EXPECT_TRUE(refused.caseName.isEmpty());
    // Ten letters in a row would appear if an entity had been expanded or its definition quoted in
    // the fault.
    EXPECT_FALSE(refused.body.contains("aaaaaaaaaa"));
    // And so inside the request text.
    const MockReply inner = s.answer(
        envelopeOf(QStringLiteral("<!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\">]><Requests>&a;</Requests>")));
    // This envelope is itself in order: the DOCTYPE arrives as escaped text in ARequest, so only
    // the reading of the inner document can refuse it.
    EXPECT_EQ(inner.status, 500);
    EXPECT_FALSE(inner.body.contains("aaaaaaaaaa"));
}
