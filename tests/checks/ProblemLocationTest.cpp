// Where a problem stands in a view that shows the document's tags as text: the start tag's text and
// which occurrence of it, counted from the top.
#include "checks/ProblemLocation.h"

#include <gtest/gtest.h>

using namespace qev::checks;

TEST(ProblemLocation, TheStartTagOfTheProblemsElementAndItsOccurrence) {
    const QByteArray document = "<?xml version=\"1.0\"?>\n"
                                "<o:Requests xmlns:o=\"urn:o\">\n"
                                "  <o:Item><o:Amount>1</o:Amount></o:Item>\n"
                                "  <o:Item><o:Amount>0</o:Amount></o:Item>\n"
                                "  <o:Items/><Row>a</Row><Row>b</Row><Row/>\n"
                                "</o:Requests>";
    const struct {
        ValidationProblem problem;
        const char* text;
        int occurrence;
    } cases[] = {
        // After the start tag, as the validator reports an element's own value.
        {{4, 22, QStringLiteral("/{urn:o}Requests/{urn:o}Item[2]/{urn:o}Amount"), {}}, "<o:Amount", 2},
        {{3, 11, QStringLiteral("/Requests/Item"), {}}, "<o:Item", 1},
        // At the end tag, as it reports a missing child: the start tag before it.
        {{4, 42, QStringLiteral("/Requests/Item[2]"), {}}, "<o:Item", 2},
        // A name that begins another (Item, Items) is not taken for it.
        {{5, 13, QStringLiteral("/Requests/Items"), {}}, "<o:Items", 1},
        {{5, 33, QStringLiteral("/Requests/Row[2]"), {}}, "<Row", 2},
        // No column: the last start tag of the line.
        {{5, 0, QStringLiteral("/Requests/Row[3]"), {}}, "<Row", 3},
        // Unknown or past the end: nothing to show.
        {{0, 0, QStringLiteral("/Requests/Row"), {}}, "", 0},
        {{40, 1, QStringLiteral("/Requests/Row"), {}}, "", 0},
        {{5, 10, QStringLiteral("/Requests/Missing"), {}}, "", 0},
    };
    for (const auto& c : cases) {
        const TagOccurrence tag = tagOccurrence(document, c.problem);
        EXPECT_EQ(tag.text.toStdString(), c.text) << describe(c.problem).toStdString();
        EXPECT_EQ(tag.occurrence, c.occurrence) << describe(c.problem).toStdString();
    }
}
