// The demo service's sessions: opened, used, closed; an unknown, closed or expired id refused, over the
// service's own answer (a SOAP Fault) and against a clock the test moves.
#include "demo/DemoSessions.h"
#include "DemoExchange.h"
#include "demo/DemoService.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

namespace qev::test {
namespace {

using demo::DemoSessions;
using namespace std::chrono_literals;

// Takes sessions through their whole life by calling DemoSessions directly with time points made
// up by the test, so expiry is checked without waiting. A second test sends envelopes to
// DemoService::answer, with no HTTP server, to see a refusal turned into a fault. Answers are read
// by element name: the first non-empty match below the root, in document order, or an empty string
// when there is none.
QString valueOf(const QString& document, const char* name) {
    const xml::XmlDocument parsed = xml::XmlDocument::parseText(document);
    QString found;
    std::function<void(xmlNodePtr)> walk = [&](xmlNodePtr node) {
        for (xmlNodePtr child : xml::elementChildren(node)) {
            if (found.isEmpty() && xml::localName(child) == QLatin1String(name))
                found = xml::textContent(child);
            walk(child);
        }
    };
    walk(parsed.root());
    return found;
}

// A request that is no session call gives no value, which becomes a marker text that tests can
// compare. A SessionRefused passes through to the caller.
QString answer(DemoSessions& sessions, const QString& request, DemoSessions::Clock::time_point now) {
    return sessions.answer(xml::XmlDocument::parseText(request), now)
        .value_or(QStringLiteral("(not a session)"));
}

TEST(DemoSessions, OpenUseCloseAndEveryRefusal) {
    // With a limit of 60 s the calls at 10 s and 65 s are 55 s apart and both succeed; counted
    // from the opening, the second would be too late.
    DemoSessions sessions(60s);
    const auto start = DemoSessions::Clock::now();
    const QString opened = answer(sessions, "<OpenSession/>", start);
    const QString id = valueOf(opened, "SessionId");
    EXPECT_TRUE(QRegularExpression("^[0-9a-f-]{36}$").match(id).hasMatch()) << opened.toStdString();
    const QString query =
        "<SessionQuery><SessionId>" + id + "</SessionId><Item>x &amp; y</Item></SessionQuery>";
    const QString first = answer(sessions, query, start + 10s);
    EXPECT_EQ(valueOf(first, "Call"), "1");
    EXPECT_EQ(valueOf(first, "Item"), "x & y");
    // Each call starts the idle time anew.
    EXPECT_EQ(valueOf(answer(sessions, query, start + 65s), "Call"), "2");
    const QString closed =
        answer(sessions, "<CloseSession><SessionId>" + id + "</SessionId></CloseSession>", start + 70s);
    EXPECT_EQ(valueOf(closed, "Status"), "Closed");
    // Closing counts as a call too: two queries came before it, so it is the third.
    EXPECT_EQ(valueOf(closed, "Call"), "3");
    EXPECT_EQ(answer(sessions, "<Other/>", start), "(not a session)");

    // Opened at start and never used, so its idle time runs from there: at 61 s it is one second
    // past the limit.
    const QString other = valueOf(answer(sessions, "<OpenSession/>", start), "SessionId");
    // The order of the rows matters. The fourth finds the session expired and removes it, so the
    // fifth, one second later, gets the message for an unknown id.
    const struct {
        QString request;
        DemoSessions::Clock::time_point at;
        QString message;
    } refused[] = {
        {query, start + 71s, "Unknown session '" + id + "'"}, // closed
        {"<SessionQuery><SessionId>nope</SessionId></SessionQuery>", start, "Unknown session 'nope'"},
        {"<SessionQuery/>", start, "Unknown session ''"},
        {"<SessionQuery><SessionId>" + other + "</SessionId></SessionQuery>", start + 61s,
         "The session '" + other + "' has expired"},
        {"<CloseSession><SessionId>" + other + "</SessionId></CloseSession>", start + 62s,
         "Unknown session '" + other + "'"}, // gone once found expired
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.request.toStdString());
        try {
            answer(sessions, r.request, r.at);
            // Reached only when no refusal was thrown; the loop goes on, so one run reports every
            // wrong row.
            ADD_FAILURE() << "answered";
        } catch (const demo::SessionRefused& e) {
            EXPECT_EQ(e.message(), r.message);
        }
    }
}

TEST(DemoSessions, TheServiceAnswersARefusalWithAFault) {
    const demo::HttpAnswer refused = demo::DemoService::answer(
        requestEnvelope("<SessionQuery><SessionId>none</SessionId></SessionQuery>"));
    EXPECT_EQ(refused.status, 500);
    // In XML text an apostrophe may be written as it is or as &apos;, so both spellings of the
    // same message are accepted.
    EXPECT_TRUE(refused.body.contains("<faultstring>Unknown session &apos;none&apos;</faultstring>") ||
                refused.body.contains("<faultstring>Unknown session 'none'</faultstring>"))
        << refused.body.toStdString();
    const demo::HttpAnswer opened = demo::DemoService::answer(requestEnvelope("<OpenSession/>"));
    EXPECT_EQ(opened.status, 200);
    EXPECT_EQ(opened.summary, "OpenSession");
}

} // namespace
} // namespace qev::test
