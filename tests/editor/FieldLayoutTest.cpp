// Column layout of a request tab: positions to the pixel for the cases that matter.
#include "editor/FieldLayout.h"
#include "editor/RequestTabPage.h"

#include <QLabel>
#include <QLineEdit>
#include <QPoint>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using qev::editor::layoutRequestTab;

struct Field {
    int labelWidth;
    int inputWidth;
    int inputHeight;
};

struct Placed {
    QPoint label;
    QPoint input;
};

constexpr int LabelHeight = 14;
constexpr int EditHeight = 22;
constexpr int MemoHeight = 89;

// A tab of the given height holding label / input pairs of the given sizes, in creation order.
std::unique_ptr<QWidget> makeTab(int height, const std::vector<Field>& fields) {
    auto tab = std::make_unique<QWidget>();
    tab->resize(400, height);
    for (const Field& f : fields) {
        (new QLabel(QStringLiteral("label"), tab.get()))->resize(f.labelWidth, LabelHeight);
        (new QLineEdit(tab.get()))->resize(f.inputWidth, f.inputHeight);
    }
    return tab;
}

std::vector<Placed> positions(QWidget* tab) {
    std::vector<Placed> out;
    QPoint label;
    bool isLabel = true;
    for (QObject* child : tab->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (isLabel)
            label = w->pos();
        else
            out.push_back({label, w->pos()});
        isLabel = !isLabel;
    }
    return out;
}

struct LayoutCase {
    const char* name;
    int tabHeight;
    std::vector<Field> fields;
    std::vector<Placed> expected;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class FieldLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(FieldLayoutTest, PlacesEveryControl) {
    const LayoutCase& c = GetParam();
    auto tab = makeTab(c.tabHeight, c.fields);
    std::vector<QSize> sizesBefore;
    for (QObject* child : tab->children())
        sizesBefore.push_back(qobject_cast<QWidget*>(child)->size());

    layoutRequestTab(tab.get());

    const std::vector<Placed> got = positions(tab.get());
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].label, c.expected[i].label) << "label of field " << i + 1;
        EXPECT_EQ(got[i].input, c.expected[i].input) << "input of field " << i + 1;
    }
    // Only moves, never resizes.
    std::size_t i = 0;
    for (QObject* child : tab->children())
        EXPECT_EQ(qobject_cast<QWidget*>(child)->size(), sizesBefore[i++]);
}

const Field edit{40, 121, EditHeight};
const Field memo{40, 185, MemoHeight};

INSTANTIATE_TEST_SUITE_P(
    Cases, FieldLayoutTest,
    ::testing::Values(
        // Labels 14 high, edit boxes 22 high, tab 200 high: the fourth field starts the second column
        // at 10 + widest (121) + 10.
        LayoutCase{"Example200",
                   200,
                   {edit, edit, edit, edit, edit},
                   {{{10, 10}, {10, 26}},
                    {{10, 58}, {10, 74}},
                    {{10, 106}, {10, 122}},
                    {{141, 10}, {141, 26}},
                    {{141, 58}, {141, 74}}}},
        LayoutCase{"NoFields", 200, {}, {}},
        // The first field never breaks, even when the tab is too low for it.
        LayoutCase{"OneFieldOnATinyTab", 5, {edit}, {{{10, 10}, {10, 26}}}},
        // 10 + 14 + 2 + 22 + 10 = 58 fits one field; every later field starts a column of its own.
        LayoutCase{"TooLowForTwoFields",
                   60,
                   {edit, edit, edit},
                   {{{10, 10}, {10, 26}}, {{141, 10}, {141, 26}}, {{272, 10}, {272, 26}}}},
        // A memo that does not fit breaks once and reaches past the bottom of its new column; the next
        // field goes below it and breaks again.
        LayoutCase{"MemoBreaksOnceAndOverhangs",
                   100,
                   {edit, memo, edit},
                   {{{10, 10}, {10, 26}}, {{141, 10}, {141, 26}}, {{336, 10}, {336, 26}}}},
        // Exactly at the limit: 10 + 14 + 2 + 89 + 10 = 125 is not greater than 125, so no break.
        LayoutCase{"FitsExactlyAtTheLimit",
                   10 + 14 + 2 + 22 + 10 + 14 + 2 + 89 + 10,
                   {edit, memo},
                   {{{10, 10}, {10, 26}}, {{10, 58}, {10, 74}}}},
        // The label of the field being moved counts for the step; widest is never reset.
        LayoutCase{
            "WideLabelWidensEveryLaterStep",
            60,
            {edit, {300, 121, EditHeight}, edit, edit},
            {{{10, 10}, {10, 26}}, {{320, 10}, {320, 26}}, {{630, 10}, {630, 26}}, {{940, 10}, {940, 26}}}},
        LayoutCase{"LabelWiderThanInputStaysInColumn",
                   500,
                   {{200, 121, EditHeight}, edit},
                   {{{10, 10}, {10, 26}}, {{10, 58}, {10, 74}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FieldLayout, HigherTabPullsFieldsBackIntoOneColumn) {
    auto tab = makeTab(60, {edit, edit, edit});
    layoutRequestTab(tab.get());
    ASSERT_EQ(positions(tab.get())[2].label, QPoint(272, 10));

    tab->resize(400, 500);
    layoutRequestTab(tab.get());
    const std::vector<Placed> got = positions(tab.get());
    EXPECT_EQ(got[0].input, QPoint(10, 26));
    EXPECT_EQ(got[1].label, QPoint(10, 58));
    EXPECT_EQ(got[2].label, QPoint(10, 106));
    EXPECT_EQ(got[2].input, QPoint(10, 122));
}

TEST(FieldLayout, RequestTabLaysItselfOutOnEveryResize) {
    qev::editor::RequestTabPage tab;
    tab.resize(400, 500);
    (new QLabel(QStringLiteral("A"), &tab))->resize(20, LabelHeight);
    (new QLineEdit(&tab))->resize(121, EditHeight);
    (new QLabel(QStringLiteral("B"), &tab))->resize(20, LabelHeight);
    auto* second = new QLineEdit(&tab);
    second->resize(121, EditHeight);
    tab.show();
    EXPECT_EQ(second->pos(), QPoint(10, 74));

    tab.resize(400, 60);
    EXPECT_EQ(second->pos(), QPoint(141, 26));
    tab.resize(400, 300);
    EXPECT_EQ(second->pos(), QPoint(10, 74));
}

} // namespace
