// Single field values against their types, as the window checks a field the tester leaves.
#include "checks/FieldChecker.h"
#include "checks/SchemaValidator.h"
#include "schema/SchemaFiles.h"

#include <gtest/gtest.h>

using namespace qev;
using namespace qev::checks;

namespace {

// Puts single values through a FieldChecker built from a loaded schema model and compares the
// reason it gives, where an empty reason means the value is right. A table of cases feeds one
// parameterized test, which loads the schema, builds the checker, makes sure the field is checked
// and then asks for the problem. Two plain tests cover fields that are not checked and the demo's
// schema. Each test builds its own model and checker, so no state passes between cases.
struct FieldCase {
    const char* schema; // in the corpus
    const char* requestType;
    const char* field;
    const char* value;
    const char* reason; // a part of the reason; nullptr when the value is right
};

// The numbers in the reasons follow from the values: "12.505" has three fractional digits where
// two are allowed, "123456.78" has eight digits where seven are, and "99999.99" just fits with
// seven. For the list in Tags the length counts items, so "a b c d" gives 4.
const FieldCase fieldCases[] = {
    {"facets/Facets.xsd", "Booking", "Code", "ABC-1234", nullptr},
    {"facets/Facets.xsd", "Booking", "Code", "abc-1234",
     "is not accepted by the pattern '[A-Z]{3}-[0-9]{4}'"},
    {"facets/Facets.xsd", "Booking", "Name", "A", "length of '1'"},
    {"facets/Facets.xsd", "Booking", "Name", "ABCDEFGHIJK", "length of '11'"},
    {"facets/Facets.xsd", "Booking", "Pin", "123", "length of '3'"},
    {"facets/Facets.xsd", "Booking", "Quantity", "0", "less than the minimum value allowed ('1')"},
    {"facets/Facets.xsd", "Booking", "Quantity", "101", "greater than the maximum value allowed ('100')"},
    {"facets/Facets.xsd", "Booking", "Quantity", "x", "'x' is not a valid value"},
    {"facets/Facets.xsd", "Booking", "Quantity", "", "'' is not a valid value"}, // required: empty is wrong
    {"facets/Facets.xsd", "Booking", "Price", "12.505", "more fractional digits than are allowed ('2')"},
    {"facets/Facets.xsd", "Booking", "Price", "123456.78", "more digits than are allowed ('7')"},
    {"facets/Facets.xsd", "Booking", "Price", "12,50", "'12,50' is not a valid value"},
    {"facets/Facets.xsd", "Booking", "Price", "99999.99", nullptr},
    {"facets/Facets.xsd", "Booking", "Ratio", "", nullptr}, // optional: empty is never wrong
    {"facets/Facets.xsd", "Booking", "Ratio", "1", "must be less than '1'"},
    {"facets/Facets.xsd", "Booking", "Day", "2024-02-30", "'2024-02-30' is not a valid value"},
    {"facets/Facets.xsd", "Booking", "Day", "2024-02-29", nullptr},
    {"facets/Facets.xsd", "Booking", "At", "2024-02-29T25:00:00", "is not a valid value"},
    {"facets/Facets.xsd", "Booking", "Status", "open", "is not an element of the set {'Open', 'Closed'}"},
    {"facets/Facets.xsd", "Booking", "Size", "large", nullptr},
    {"facets/Facets.xsd", "Booking", "Size", "42", nullptr},
    {"facets/Facets.xsd", "Booking", "Size", "medium", "is not a valid value"},
    {"facets/Facets.xsd", "Booking", "Tags", "a b c d", "length of '4'"},
    {"facets/Facets.xsd", "Booking", "Tags", "a 1b", "is not a valid value"},
    {"facets/Facets.xsd", "Booking", "Mode", "manual", "fixed value constraint"},
    {"orders/OrderRequest.xsd", "CancelOrder", "OrderId", "a1", "is not accepted by the pattern"},
    {"orders/OrderRequest.xsd", "PlaceOrder", "Customer", "C1001", nullptr},
    {"orders/OrderRequest.xsd", "PlaceOrder", "Delivery", "tomorrow", "is not a valid value"},
};

// GoogleTest finds this by argument-dependent lookup and prints a failing case readably instead of
// as raw bytes.
void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.requestType << "/" << c.field << " = '" << c.value << "'";
}

class FieldCheckTest : public testing::TestWithParam<FieldCase> {};

TEST_P(FieldCheckTest, GivesTheValidatorsReasonAsASentence) {
    const FieldCase& c = GetParam();
    const auto model = schema::Schema::load(QStringLiteral(QEV_CHECKS_CORPUS "/") + QLatin1String(c.schema));
    const auto checker = FieldChecker::build(*model);
    // An unchecked field also gives an empty reason, so without this the cases with a right value
    // could pass with nothing checked.
    ASSERT_TRUE(checker->checks(QLatin1String(c.requestType), QLatin1String(c.field)));
    const QString reason =
        checker->problem(QLatin1String(c.requestType), QLatin1String(c.field), QString::fromUtf8(c.value));
    // A right value ends here; the look at the first character below needs a reason that is not
    // empty.
    if (!c.reason) {
        EXPECT_TRUE(reason.isEmpty()) << reason.toStdString();
        return;
    }
    EXPECT_TRUE(reason.contains(QLatin1String(c.reason))) << reason.toStdString();
    // A sentence may also open with the quoted value, as in "'x' is not a valid value".
    EXPECT_TRUE(reason.at(0).isUpper() || reason.at(0) == u'\'') << reason.toStdString();
    EXPECT_FALSE(reason.contains(QLatin1String("Element '"))) << reason.toStdString();
    EXPECT_FALSE(reason.contains(QLatin1String("Probe"))) << reason.toStdString();
}

// The index keeps the names unique, as GoogleTest requires: Quantity alone has several rows.
INSTANTIATE_TEST_SUITE_P(Values, FieldCheckTest, testing::ValuesIn(fieldCases), [](const auto& info) {
    return qev::test::testNameOf((std::string(info.param.field) + "_" + std::to_string(info.index)).c_str());
});

// Text of any kind is right for a string, and a field with a complex type is left to the whole check.
TEST(FieldChecker, FieldsWithNothingToCheckAreNotChecked) {
    const auto model = schema::Schema::load(QStringLiteral(QEV_CHECKS_CORPUS "/facets/Facets.xsd"));
    const auto checker = FieldChecker::build(*model);
    EXPECT_FALSE(checker->checks(QStringLiteral("Booking"), QStringLiteral("Comment")));
    EXPECT_FALSE(checker->checks(QStringLiteral("Booking"), QStringLiteral("Line")));
    EXPECT_FALSE(checker->checks(QStringLiteral("Booking"), QStringLiteral("Nothing")));
    // problem() may be asked about an unchecked field too; it answers with no reason, even for
    // markup characters.
    EXPECT_TRUE(checker->problem(QStringLiteral("Booking"), QStringLiteral("Comment"), QStringLiteral("<&>"))
                    .isEmpty());
    const auto orders = schema::Schema::load(QStringLiteral(QEV_CHECKS_CORPUS "/orders/OrderRequest.xsd"));
    // Item holds child elements such as Amount, so it has no single value to judge.
    EXPECT_FALSE(FieldChecker::build(*orders)->checks(QStringLiteral("PlaceOrder"), QStringLiteral("Item")));
}

TEST(FieldChecker, TheDemoSchemasFieldsAreChecked) {
    const auto model = schema::Schema::load(QStringLiteral(QEV_DEMO_SCHEMAS "/DemoRequest.xsd"));
    const auto checker = FieldChecker::build(*model);
    EXPECT_FALSE(
        checker->problem(QStringLiteral("CustomerQuery"), QStringLiteral("MaxRows"), QStringLiteral("many"))
            .isEmpty());
    // An empty value is right for MaxRows but wrong for Weight below: the answer depends on how
    // the field is declared.
    EXPECT_TRUE(
        checker->problem(QStringLiteral("CustomerQuery"), QStringLiteral("MaxRows"), QString()).isEmpty());
    EXPECT_FALSE(
        checker->problem(QStringLiteral("CustomerQuery"), QStringLiteral("Region"), QStringLiteral("Up"))
            .isEmpty());
    EXPECT_FALSE(checker->problem(QStringLiteral("Shipment"), QStringLiteral("Weight"), QString()).isEmpty());
}

} // namespace
