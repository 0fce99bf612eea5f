// Expectations of a response document: how "XPATH=VALUE" is split and what each finds.
#include "checks/Expectation.h"

#include <gtest/gtest.h>

using namespace qev;
using namespace qev::checks;

// Runs two tables of written expectations: one checks how the text is split into an XPath and an
// optional value, the other evaluates expectations against one small document and compares what is
// said of the unmet ones. Both go through Expectation::parse first, and its result is what
// unmetExpectation takes; an empty answer means met.
TEST(Expectation, TheValueFollowsTheLastEqualsSignThatStandsAlone) {
    const struct {
        const char* written;
        const char* xpath;
        const char* value; // nullptr: none
    } cases[] = {
        {"//Status", "//Status", nullptr},
        {"//Status=OK", "//Status", "OK"},
        {"//Row[@id='1']/Name=Ana=B", "//Row[@id='1']/Name=Ana", "B"},
        {"//Row[@id='1']", "//Row[@id='1']", nullptr},
        {"count(//Row[Name='=']) >= 2", "count(//Row[Name='=']) >= 2", nullptr},
        {"count(//Row)=3", "count(//Row)", "3"},
        {"//Code!='x'", "//Code!='x'", nullptr},
        {"//Empty=", "//Empty", ""},
    };
    for (const auto& c : cases) {
        const Expectation e = Expectation::parse(QString::fromUtf8(c.written));
        EXPECT_EQ(e.xpath.toStdString(), c.xpath) << c.written;
        // Absent and empty differ: "//Status" carries no value, "//Empty=" carries an empty one,
        // so presence is compared apart from the text.
        EXPECT_EQ(e.value.has_value(), c.value != nullptr) << c.written;
        if (c.value) {
            EXPECT_EQ(e.value->toStdString(), c.value) << c.written;
        }
    }
    // An unfinished predicate or call and a missing path are refused while parsing, before a
    // document is involved.
    for (const char* wrong : {"//[", "=x", "count(("})
        EXPECT_THROW(Expectation::parse(QString::fromUtf8(wrong)), ExpectationError) << wrong;
}

TEST(Expectation, SaysWhatItFoundWhenNotMet) {
    // The prefix r is bound only in this root element, yet the expectations use it, so prefixes
    // are taken from the document.
    const xml::XmlDocument document = xml::XmlDocument::parse(
        "<r:Response "
        "xmlns:r=\"urn:r\"><r:Status>OK</r:Status><r:Row>1</r:Row><r:Row>2</r:Row><r:Empty/></r:Response>");
    const struct {
        const char* written;
        const char* unmet; // nullptr: met
    } cases[] = {
        {"//r:Status", nullptr},
        {"//r:Status=OK", nullptr},
        {"count(//r:Row)=2", nullptr},
        {"//r:Row[2]=2", nullptr},
        {"//r:Empty=", nullptr},
        {"count(//r:Row) > 1", nullptr},
        {"//*[local-name()='Status']=OK", nullptr},
        {"//r:Status=FAILED", "expected 'FAILED', found 'OK'"},
        {"//r:Missing=x", "expected 'x', found nothing"},
        {"//r:Missing", "selects nothing"},
        {"count(//r:Row) > 5", "is false"},
        {"count(//r:Missing)", "gives '0'"},
    };
    for (const auto& c : cases) {
        const QString unmet = unmetExpectation(document, Expectation::parse(QString::fromUtf8(c.written)));
        EXPECT_EQ(unmet.toStdString(), c.unmet ? c.unmet : "") << c.written;
    }
}
