// The whole road of a generated request: "Schema ..." with the demo request schema, a filled-in tab
// sent with "Pošlji" to the demo service, its indented copy in "Poljubno", and the response tables.
#include "DemoServer.h"
#include "settings/SettingsWindow.h"

#include <QCheckBox>
#include <QTest>

namespace qev::test {
namespace {

// Takes one value, C-42, through the whole window against a running demo service. Choosing the
// schema builds the tabs and writes the response tables; the test then fills in one field, sends,
// and looks for the value in the answer saved as tmp.xml and in the copied request. The prompter
// collects errors, which must be none after the load and after the call.
class DemoSchemaSendTest : public SettingsWindowTest {};

TEST_F(DemoSchemaSendTest, FilledInTabIsAnsweredAndCopiedIndentedIntoTheFreeTextTab) {
    RunningDemo demo;
    writeFile(dir.filePath(QStringLiteral("qevportal.xslt")), markingStylesheet("HTML"));
    startWindow();
    chooseSchema(demoSourcePath(QStringLiteral("schemas/DemoRequest.xsd")));
    ASSERT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join(u'\n').toStdString();
    ASSERT_NE(page(QStringLiteral("tsCustomerQuery")), nullptr);
    // The caption is the element name CustomerQuery split into words, while the page's object name
    // keeps it whole after "ts".
    EXPECT_EQ(pcRequest(*window)->tabText(1), QStringLiteral("Customer query"));
    EXPECT_TRUE(
        readFile(dir.filePath(QStringLiteral("responsetables.xml"))).contains("name=\"mastertable\""));

    pcRequest(*window)->setActivePageIndex(1);
    control<QLineEdit>(QStringLiteral("tsCustomerQuery"), QStringLiteral("edtCustomerQuery_CustomerId"))
        ->setText(QStringLiteral("C-42"));
    cbCopyRequest(*window)->setChecked(true);
    // The port is known only once the demo runs, so the address is put together here.
    eServer(*window)->setText(QStringLiteral("http://127.0.0.1:%1/soap/DUvoRuvozu").arg(demo.port()));
    btnRequest(*window)->click();
    // qWaitFor keeps processing events while it waits, so the window can carry on with the call;
    // it gives up after 60 s.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->callRunning(); }, 60000));

    ASSERT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join(u'\n').toStdString();
    const QString answer = dir.filePath(QStringLiteral("tmp.xml"));
    EXPECT_EQ(elementText(answer, "RequestType"), QStringLiteral("CustomerQuery"));
    EXPECT_EQ(elementText(answer, "Value"), QStringLiteral("C-42"));
    const QString copy = mCustom(*window)->text();
    EXPECT_TRUE(copy.startsWith(QStringLiteral("<?xml"))) << copy.toStdString();
    // The copy has CRLF line ends and two more spaces for each level of nesting.
    EXPECT_TRUE(copy.contains(
        QStringLiteral("\r\n<Requests>\r\n  <CustomerQuery>\r\n    <CustomerId>C-42</CustomerId>")))
        << copy.toStdString();
    EXPECT_EQ(pcRequest(*window)->activePageIndex(), 1) << "the active page stays where it is";
}

} // namespace
} // namespace qev::test
