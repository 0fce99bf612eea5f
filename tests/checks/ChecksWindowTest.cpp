// The checks in the window, driven as a tester drives them against the demo service: a field marked
// as it is left, the request checked at "Pošlji", the hold-back question, the answer checked against
// the response schema, and a schema the validator cannot compile.
#include "DemoServer.h"
#include "checks/view/ChecksAttachment.h"
#include "checks/view/ChecksPage.h"
#include "checks/view/FieldMarks.h"
#include "platform/ui/ReadableColor.h"
#include "service/CallRecord.h"
#include "settings/SettingsWindow.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

namespace qev::test {
namespace {

// A request type of four fields: a pattern, an optional number, free text and numbers one per line.
QByteArray formSchema(const QByteArray& extra = {}) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="Requests"><xs:complexType><xs:sequence>
    <xs:element name="Form"><xs:complexType><xs:sequence>
      <xs:element name="Code"><xs:simpleType><xs:restriction base="xs:string">
        <xs:pattern value="[A-Z]{3}"/></xs:restriction></xs:simpleType></xs:element>
      <xs:element name="Count" type="xs:int" minOccurs="0"/>
      <xs:element name="Note" type="xs:string"/>
      <xs:element name="Counts" type="xs:int" minOccurs="0" maxOccurs="unbounded"/>
    </xs:sequence>)" +
           extra +
           R"(</xs:complexType></xs:element>
  </xs:sequence></xs:complexType></xs:element>
</xs:schema>
)";
}

class ChecksWindowTest : public SettingsWindowTest {
protected:
    void TearDown() override {
        closeWithChecks();
        SettingsWindowTest::TearDown();
    }
    // As the client closes: the settings are saved while every part is attached.
    void closeWithChecks() {
        closeWindow();
        checks = nullptr;
    }
    void start() {
        startWindow(true);
        checks = assembly->checks();
    }
    void restartWithChecks() {
        closeWithChecks();
        start();
    }
    // "Schema ..." with the file, then the compilation of its checks.
    void load(const QString& schema) {
        chooseSchema(schema);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !checks->compiling(); }, 30000));
    }
    QString formFile(const QByteArray& extra = {}) {
        const QString path = dir.filePath(QStringLiteral("schemas/FormRequest.xsd"));
        writeFile(path, formSchema(extra));
        writeFile(dir.filePath(QStringLiteral("schemas/FormResponse.xsd")), orderResponseSchema());
        return path;
    }
    QLineEdit* edit(const QString& field) const {
        return control<QLineEdit>(QStringLiteral("tsForm"), QStringLiteral("edtForm_") + field);
    }
    void showActive() {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    void send(const RunningDemo& demo) {
        eServer(*window)->setText(QStringLiteral("http://127.0.0.1:%1/soap/DUvoRuvozu").arg(demo.port()));
        btnRequest(*window)->click();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !window->callRunning(); }, 60000));
        ASSERT_TRUE(QTest::qWaitFor([this] { return !checks->checkingAnswer(); }, 60000));
    }
    // The rows of the group whose title starts so, as "path: message"; "<no group>" when none.
    QStringList group(const QString& titleStart, QString* title = nullptr) const {
        QTreeWidget* list = checks->page()->list();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = list->topLevelItem(i);
            if (!item->text(0).startsWith(titleStart))
                continue;
            if (title)
                *title = item->text(0);
            QStringList rows;
            for (int r = 0; r < item->childCount(); ++r)
                rows << item->child(r)->text(2) + QStringLiteral(": ") + item->child(r)->text(3);
            return rows;
        }
        return {QStringLiteral("<no group>")};
    }
    QString status() const { return statusBar1(*window)->currentMessage(); }

    checks::ChecksAttachment* checks = nullptr; // the assembly's
};

TEST_F(ChecksWindowTest, AFieldIsMarkedAsItIsLeftAndTheMarkGoesOnceTheValueIsRight) {
    start();
    load(formFile());
    ASSERT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join(u'\n').toStdString();
    showActive();
    const struct {
        const char* field;
        const char* value;
        const char* reason; // nullptr: not marked
    } cases[] = {
        {"Code", "ab", "is not accepted by the pattern '[A-Z]{3}'"},
        {"Code", "", "is not accepted by the pattern"}, // required: empty is wrong
        {"Count", "", nullptr},                         // optional: empty is never wrong
        // A placeholder's value is known only as the request goes: not judged before.
        {"Count", "${count}", nullptr},
        {"Code", "A${suffix}", nullptr},
        {"Count", "$${count}", "'$${count}' is not a valid value of the atomic type 'xs:int'"},
        {"Count", "x", "'x' is not a valid value of the atomic type 'xs:int'"},
        {"Note", "<anything>", nullptr},
    };
    for (const auto& c : cases) {
        QLineEdit* field = edit(QLatin1String(c.field));
        field->setFocus();
        field->setText(QLatin1String(c.value));
        edit(QLatin1String(std::string_view(c.field) == "Note" ? "Code" : "Note"))->setFocus();
        const QString mark = checks::FieldMarks::markOf(field);
        if (!c.reason) {
            EXPECT_TRUE(mark.isEmpty()) << c.field << " = " << c.value << ": " << mark.toStdString();
            EXPECT_TRUE(field->styleSheet().isEmpty()) << c.field;
            continue;
        }
        EXPECT_TRUE(mark.contains(QLatin1String(c.reason))) << c.field << ": " << mark.toStdString();
        EXPECT_EQ(field->toolTip(), mark);
        EXPECT_TRUE(field->styleSheet().contains(QLatin1String(checks::FieldMarks::kFrameStyle)));
    }

    // Still marked for "x": the first right value clears it at once, without leaving the field.
    QLineEdit* count = edit(QStringLiteral("Count"));
    count->setFocus();
    QTest::keyClick(count, Qt::Key_Backspace);
    EXPECT_TRUE(checks::FieldMarks::markOf(count).isEmpty());
    EXPECT_TRUE(count->styleSheet().isEmpty());
    EXPECT_TRUE(count->toolTip().isEmpty()) << "the tooltip before the mark";
    QTest::keyClicks(count, "12a");
    EXPECT_TRUE(checks::FieldMarks::markOf(count).isEmpty()) << "checked again only when left";

    // A memo: each line is a value of its own.
    auto* counts = control<ui::Memo>(QStringLiteral("tsForm"), QStringLiteral("edtForm_Counts"));
    counts->setFocus();
    counts->setText(QStringLiteral("1\r\n  two \r\n\r\n3"));
    edit(QStringLiteral("Note"))->setFocus();
    EXPECT_EQ(checks::FieldMarks::markOf(counts),
              QStringLiteral("Line \"two\": 'two' is not a valid value of the atomic type 'xs:int'."));
    counts->setText(QStringLiteral("1\r\n2"));
    EXPECT_TRUE(checks::FieldMarks::markOf(counts).isEmpty());
}

TEST_F(ChecksWindowTest, SendingListsTheRequestsProblemsMarksTheirFieldsAndStillSends) {
    RunningDemo demo;
    start();
    load(formFile());
    showActive();
    pcRequest(*window)->setActivePageIndex(1);
    edit(QStringLiteral("Code"))->setText(QStringLiteral("ab"));
    edit(QStringLiteral("Count"))->setText(QStringLiteral("many"));
    edit(QStringLiteral("Note"))->setFocus();
    send(demo);

    QString title;
    const QStringList rows = group(QStringLiteral("Request"), &title);
    EXPECT_EQ(title, QStringLiteral("Request: 2 problems against FormRequest.xsd"));
    ASSERT_EQ(rows.size(), 2) << rows.join(u'\n').toStdString();
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("/Requests/Form/Code: Element 'Code'")))
        << rows[0].toStdString();
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("/Requests/Form/Count: Element 'Count'")))
        << rows[1].toStdString();
    EXPECT_FALSE(checks::FieldMarks::markOf(edit(QStringLiteral("Code"))).isEmpty());
    EXPECT_FALSE(checks::FieldMarks::markOf(edit(QStringLiteral("Count"))).isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), edit(QStringLiteral("Code"))) << "the first failing field";
    EXPECT_EQ(demo.waitForLog(1).size(), 1) << "testers send invalid requests on purpose";

    // Right again: the next send lists none and leaves no mark.
    edit(QStringLiteral("Code"))->setText(QStringLiteral("ABC"));
    edit(QStringLiteral("Count"))->setText(QStringLiteral("7"));
    send(demo);
    EXPECT_EQ(group(QStringLiteral("Request"), &title), QStringList());
    EXPECT_EQ(title, QStringLiteral("Request valid against FormRequest.xsd"));
    EXPECT_TRUE(checks::FieldMarks::markOf(edit(QStringLiteral("Code"))).isEmpty());

    // Free text whose root the schema declares is checked as well; no field is marked for it.
    pcRequest(*window)->setActivePageIndex(0);
    mCustom(*window)->setText(
        QStringLiteral("<Requests>\r\n<Form><Code>ab</Code><Note/></Form>\r\n</Requests>"));
    send(demo);
    EXPECT_EQ(group(QStringLiteral("Request"), &title).size(), 1);
    EXPECT_EQ(title, QStringLiteral("Request: 1 problem against FormRequest.xsd"));
    EXPECT_TRUE(checks::FieldMarks::markOf(edit(QStringLiteral("Code"))).isEmpty());
    EXPECT_EQ(demo.waitForLog(3).size(), 3);
}

TEST_F(ChecksWindowTest, TheHoldBackOptionAsksFirstAndIsKeptInTheSettingsFile) {
    RunningDemo demo;
    start();
    load(formFile());
    checks->page()->holdInvalid()->setChecked(true);
    pcRequest(*window)->setActivePageIndex(1);
    edit(QStringLiteral("Code"))->setText(QStringLiteral("ab"));

    prompter.yesNoAnswers.push_back(false);
    btnRequest(*window)->click();
    EXPECT_EQ(prompter.questions, QStringList{checks::ChecksAttachment::holdBackQuestion()});
    EXPECT_FALSE(window->callRunning()) << "held back";
    EXPECT_EQ(pcResponse(*window)->currentWidget(), checks->page());
    EXPECT_TRUE(demo.log().isEmpty());

    prompter.yesNoAnswers.push_back(true);
    send(demo);
    EXPECT_EQ(prompter.questions.size(), 2);
    EXPECT_EQ(demo.waitForLog(1).size(), 1);

    // A valid request is never asked about.
    edit(QStringLiteral("Code"))->setText(QStringLiteral("ABC"));
    send(demo);
    EXPECT_EQ(prompter.questions.size(), 2);

    restartWithChecks();
    EXPECT_EQ(stored(QStringLiteral("CHECKS"), QStringLiteral("HoldInvalidRequest")), QStringLiteral("1"));
    EXPECT_TRUE(checks->page()->holdInvalid()->isChecked());
}

TEST_F(ChecksWindowTest, TheAnswerIsCheckedAgainstTheResponseSchemaUnlessItIsAFault) {
    RunningDemo demo;
    writeFile(dir.filePath(QStringLiteral("qevportal.xslt")), markingStylesheet("HTML"));
    start();
    load(demoSourcePath(QStringLiteral("schemas/DemoRequest.xsd")));
    ASSERT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join(u'\n').toStdString();

    // The demo's answer to a generated request matches its response schema.
    pcRequest(*window)->setActivePageIndex(1);
    control<QLineEdit>(QStringLiteral("tsCustomerQuery"), QStringLiteral("edtCustomerQuery_CustomerId"))
        ->setText(QStringLiteral("C-42"));
    send(demo);
    EXPECT_EQ(status(), QStringLiteral("Answer valid against DemoResponse.xsd"));
    QString title;
    EXPECT_EQ(group(QStringLiteral("Answer"), &title), QStringList());
    EXPECT_EQ(title, QStringLiteral("Answer valid against DemoResponse.xsd"));

    // Free text of a request type the response schema does not know: the demo answers it with a
    // response type the schema does not declare. Its root is no element of the request schema, so the
    // request itself is not checked.
    pcRequest(*window)->setActivePageIndex(0);
    mCustom(*window)->setText(QStringLiteral("<Orders><Refund><Amount>5</Amount></Refund></Orders>"));
    send(demo);
    EXPECT_TRUE(status().startsWith(QStringLiteral("Answer: "))) << status().toStdString();
    const QStringList rows = group(QStringLiteral("Answer"), &title);
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(title, status() + QStringLiteral(" against DemoResponse.xsd"));
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("/Response/RefundResponse: Element 'RefundResponse'")))
        << rows.join(u'\n').toStdString();
    EXPECT_EQ(group(QStringLiteral("Request")), QStringList{QStringLiteral("<no group>")});
    // Choosing a problem shows the answer's XML.
    QTreeWidget* list = checks->page()->list();
    list->setCurrentItem(list->topLevelItem(list->topLevelItemCount() - 1)->child(0));
    EXPECT_EQ(pcResponse(*window)->currentWidget(), tsXML(*window));

    // A fault is no response document: it is not checked.
    mCustom(*window)->setText(QStringLiteral("not XML at all"));
    send(demo);
    EXPECT_EQ(group(QStringLiteral("Answer")), QStringList{QStringLiteral("<no group>")});
    EXPECT_TRUE(status().isEmpty()) << status().toStdString();
    EXPECT_EQ(demo.waitForLog(3).size(), 3);
}

// Closing the window while a large answer is being checked gives the check up and waits for its
// thread, which holds the response schema's validator while it runs: nothing of it outlives the window.
TEST_F(ChecksWindowTest, ClosingWhileAnAnswerIsCheckedEndsTheCheckWithTheWindow) {
    start();
    load(formFile());
    const std::weak_ptr<const checks::SchemaValidator> validator = std::as_const(*checks).compiled().response;
    ASSERT_FALSE(validator.expired());
    service::CallRecord call;
    call.end = service::CallEnd::Answer;
    // Some 23 MB, wrong from the second answer on.
    call.responseDocument = "<Responses>" +
                            QByteArray("<OrderAnswer><Status>ok</Status></OrderAnswer>\n").repeated(500000) +
                            "</Responses>";
    emit window->events().callRecorded(call);
    ASSERT_TRUE(checks->checkingAnswer());

    closeWithChecks();
    EXPECT_TRUE(validator.expired()) << "the check's thread runs on after the window";
}

TEST_F(ChecksWindowTest, ASchemaTheValidatorCannotCompileIsReportedOnceAndSendingGoesOnUnchecked) {
    RunningDemo demo;
    start();
    // An assertion of XML Schema 1.1: the form is built, the validator refuses the schema.
    const QString schema = formFile("<xs:assert test=\"Count &gt; 0\"/>");
    load(schema);
    ASSERT_NE(page(QStringLiteral("tsForm")), nullptr);
    EXPECT_TRUE(status().contains(QStringLiteral("cannot be compiled"))) << status().toStdString();
    const QStringList failures = group(QStringLiteral("Schemas"));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains(schema + QStringLiteral(", line 10"))) << failures[0].toStdString();
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join(u'\n').toStdString();

    pcRequest(*window)->setActivePageIndex(1);
    edit(QStringLiteral("Code"))->setText(QStringLiteral("ab"));
    send(demo);
    EXPECT_EQ(demo.waitForLog(1).size(), 1);
    EXPECT_EQ(group(QStringLiteral("Request")), QStringList{QStringLiteral("<no group>")});
    EXPECT_EQ(group(QStringLiteral("Schemas")).size(), 1) << "reported once per load";
}

TEST_F(ChecksWindowTest, AMarkedFieldIsInvalidWithItsReasonForAssistiveTechnology) {
    start();
    load(formFile());
    showActive();
    QLineEdit* code = edit(QStringLiteral("Code"));
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(code);
    ASSERT_NE(field, nullptr);
    // Named by its label, which says so as a relation, and still Qt's own edit box underneath.
    EXPECT_EQ(field->text(QAccessible::Name), QStringLiteral("Code"));
    const auto labels = field->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    auto* label = qobject_cast<QLabel*>(labels.first().first->object());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Code"));
    EXPECT_EQ(label->buddy(), code);
    ASSERT_NE(field->textInterface(), nullptr);
    EXPECT_FALSE(field->state().invalid);

    code->setFocus();
    QTest::keyClicks(code, "ab");
    EXPECT_EQ(field->textInterface()->text(0, field->textInterface()->characterCount()),
              QStringLiteral("ab"));
    edit(QStringLiteral("Note"))->setFocus();
    const QString reason = checks::FieldMarks::markOf(code);
    ASSERT_FALSE(reason.isEmpty());
    EXPECT_TRUE(field->state().invalid);
    EXPECT_EQ(field->text(QAccessible::Description), reason);
    // Back in the field, it is read as invalid with its reason; the red frame is still there.
    code->setFocus();
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(code)->state().invalid);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(code)->text(QAccessible::Description), reason);

    QTest::keyClicks(code, "C"); // "abC" is still wrong; a right value clears the mark at once
    code->selectAll();
    QTest::keyClicks(code, "ABC");
    EXPECT_FALSE(field->state().invalid);
    EXPECT_TRUE(field->text(QAccessible::Description).isEmpty());
}

TEST_F(ChecksWindowTest, OnADarkThemeTheFrameOfAMarkedFieldKeepsItsContrast) {
    start();
    load(formFile());
    QPalette dark = window->palette();
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
    window->setPalette(dark);
    showActive();
    QLineEdit* code = edit(QStringLiteral("Code"));
    code->setFocus();
    QTest::keyClicks(code, "ab");
    edit(QStringLiteral("Note"))->setFocus();
    ASSERT_FALSE(checks::FieldMarks::markOf(code).isEmpty());
    const QString style = code->styleSheet();
    EXPECT_FALSE(style.contains(QLatin1String(checks::FieldMarks::kFrameStyle))) << style.toStdString();
    EXPECT_TRUE(style.contains(checks::FieldMarks::frameStyle(QColor(0x1e, 0x1e, 0x1e))))
        << style.toStdString();
    const QString colour = style.section(QStringLiteral("solid "), 1).section(u';', 0, 0);
    EXPECT_GE(ui::contrastRatio(QColor(colour), QColor(0x1e, 0x1e, 0x1e)), 3.0) << colour.toStdString();
}

} // namespace
} // namespace qev::test
