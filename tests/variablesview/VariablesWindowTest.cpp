// The window's variables driven as a tester drives them, against a real server: an environment chosen
// beside the address gives its values and its address, the "Variables" page sets and takes values, and
// a placeholder without a value sends nothing.
#include "app/WindowFixture.h"
#include "platform/ui/PageControl.h"
#include "support/NamedChild.h"
#include "variablesview/PlaceholderHints.h"
#include "variablesview/VariablesAttachment.h"

#include <QComboBox>
#include <QDir>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolButton>
#include <QToolTip>

using namespace qev;
using namespace qev::test;

namespace {

// Drives the main window through its own controls and checks what reaches a local test server. The
// fixture attaches the variables to the window and points the address field at that server; a test
// then fills controls found by name, sends with sendAndWait() and looks at the body of the last
// request. Because the server replies with a fixed order number, a value can be taken from one
// answer and used in the next request. Controls of the "Variables" page need showVariablesPage()
// first.
class VariablesWindow : public WindowFixture {
protected:
    // The base class goes first, since the attachment is built on its window.
    void SetUp() override {
        WindowFixture::SetUp();
        variables = std::make_unique<variablesview::VariablesAttachment>(*window);
        eServer(*window)->setText(server.url());
    }
    // The reverse of SetUp(): the attachment refers to the window, so it has to go before the base
    // class tears down.
    void TearDown() override {
        variables.reset();
        WindowFixture::TearDown();
    }

    template <class T> T* control(const char* name) const { return namedChild<T>(*window, name); }
    // Picks the page by its caption, so its position may change. The table can appear later than
    // the page is activated, hence the wait. A failed assertion here ends this helper but not the
    // calling test.
    void showVariablesPage() {
        ui::PageControl* pages = pcResponse(*window);
        for (int i = 0; i < pages->count(); ++i)
            if (pages->tabText(i) == QStringLiteral("Variables"))
                pages->setActivePageIndex(i);
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return namedChild<QTableWidget>(*window, "tvVariables"); }, 10000));
    }
    // Clears first because key clicks add to what is there. Sending keys also raises the signals
    // of a user's edit, which setText() does not.
    void type(const char* field, const QString& text) {
        auto* edit = control<QLineEdit>(field);
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // Each row of the page's table as "name=value (from)".
    QStringList shownValues() const {
        auto* table = control<QTableWidget>("tvVariables");
        QStringList rows;
        // The three texts go into one arg() call, which fills them in a single pass, so a value
        // that itself holds "%1" is not replaced again.
        for (int row = 0; row < table->rowCount(); ++row)
            rows << QStringLiteral("%1=%2 (%3)")
                        .arg(table->item(row, 0)->text(), table->item(row, 1)->text(),
                             table->item(row, 2)->text());
        return rows;
    }
    // Empty when nothing was sent, so a search in it fails with a message instead of reading the
    // back of an empty list.
    std::string lastBody() const {
        return server.requests().empty() ? std::string() : server.requests().back().body;
    }

    // Built with the fixture object, before SetUp() asks for its URL. The 4711 is what //OrderId
    // finds in the answer.
    TestHttpServer server{answering("<Response><OrderId>4711</OrderId></Response>")};
    std::unique_ptr<variablesview::VariablesAttachment> variables;
};

} // namespace

TEST_F(VariablesWindow, AChosenEnvironmentGivesItsValuesAndAddressAndThePageItsOwn) {
    QDir(dir.path()).mkdir(QStringLiteral("envs"));
    writeFile(path("envs/staging.env"),
              "address = " + server.url().toUtf8() + "\ncustomer = C-7\nsecret token = Tok-never-shown\n");
    writeFile(path("envs/test.env"), "customer = T-1\n");
    // Starts from an address other than the server's, so the comparison after choosing staging can
    // hold only if the environment supplied its own.
    eServer(*window)->setText(QStringLiteral("http://127.0.0.1:1/soap/DUvoRuvozu"));

    // The answer has to be waiting before the click, which opens the folder dialog.
    prompter.answerNextDialog(path("envs"));
    click(control<QToolButton>("btnEnvironmentFolder"));
    auto* choice = control<QComboBox>("cbEnvironment");
    // "No environment" and the two files.
    ASSERT_EQ(choice->count(), 3);
    EXPECT_EQ(choice->itemText(0), QStringLiteral("No environment"));
    choice->setCurrentIndex(choice->findText(QStringLiteral("staging")));
    EXPECT_EQ(eServer(*window)->text(), server.url()) << "the environment's address";

    showVariablesPage();
    type("eVariableName", QStringLiteral("note"));
    type("eVariableValue", QStringLiteral("a<b"));
    click(control<QPushButton>("btnSetVariable"));
    // Session values come before those of the environment, which keep the order of their file.
    // Values are shown unescaped, the secret as dots.
    EXPECT_EQ(shownValues(), (QStringList{QStringLiteral("note=a<b (this session)"),
                                          QStringLiteral("address=%1 (staging.env)").arg(server.url()),
                                          QStringLiteral("customer=C-7 (staging.env)"),
                                          QStringLiteral("token=•••• (staging.env)")}));

    mCustom(*window)->setText(QStringLiteral("<Q><C>${customer}</C><N>${note}</N><T>${token}</T></Q>"));
    sendAndWait();
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_NE(lastBody().find("&lt;C&gt;C-7&lt;/C&gt;"), std::string::npos) << lastBody();
    // Escaped twice: the value a<b becomes a&lt;b inside the query, and the query then travels as
    // text within the envelope, which turns it into a&amp;lt;b. Customer, with nothing to escape
    // in its value, shows the outer step alone.
    EXPECT_NE(lastBody().find("&lt;N&gt;a&amp;lt;b&lt;/N&gt;"), std::string::npos) << lastBody();
    EXPECT_NE(lastBody().find("Tok-never-shown"), std::string::npos) << "a secret goes on the wire";
    // The request is shown in the window with a delay of its own. Without the wait, the check
    // below that the secret is absent would pass on an empty memo.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !memoRequest(*window)->text().isEmpty(); }, 10000));
    EXPECT_TRUE(memoRequest(*window)->text().contains(QStringLiteral("&lt;T&gt;••••&lt;/T&gt;")))
        << memoRequest(*window)->text().toStdString();
    EXPECT_FALSE(memoRequest(*window)->text().contains(QStringLiteral("Tok-never-shown")));

    // Another environment: its value, and the address stays when it names none.
    choice->setCurrentIndex(choice->findText(QStringLiteral("test")));
    EXPECT_EQ(eServer(*window)->text(), server.url());
    mCustom(*window)->setText(QStringLiteral("<Q><C>${customer}</C></Q>"));
    sendAndWait();
    // The value of the newly chosen file has replaced C-7, and the request still arrives because
    // the address was kept.
    EXPECT_NE(lastBody().find("&lt;C&gt;T-1&lt;/C&gt;"), std::string::npos) << lastBody();
}

TEST_F(VariablesWindow, APlaceholderWithoutAValueEndsTheCallNamingItAndSendsNothing) {
    // The placeholder stands on the second line of the text, which is the line the message has to
    // name.
    mCustom(*window)->setText(QStringLiteral("<Q>\n  <A>${nowhere}</A>\n</Q>"));
    sendAndWait();
    EXPECT_TRUE(server.requests().empty());
    // The reason is looked for in the file that the call leaves behind, as no answer came.
    const QByteArray shown = readFile(path("tmp.xml"));
    EXPECT_TRUE(shown.contains("${nowhere}")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("the request, line 2")) << shown.toStdString();

    // A text without placeholders goes as it is; $${ writes a literal ${.
    mCustom(*window)->setText(QStringLiteral("<Q>cost: $${price}</Q>"));
    sendAndWait();
    // Counts one in total, so the refused call before it has added nothing.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_NE(lastBody().find("cost: ${price}"), std::string::npos) << lastBody();
}

TEST_F(VariablesWindow, AValueTakenFromTheAnswerFillsTheNextRequest) {
    showVariablesPage();
    type("eVariableName", QStringLiteral("order"));
    // The same expression is used again after a request, so the first outcome is due to the
    // missing answer and not to the expression. The name typed above stays in its field for all
    // three attempts.
    type("eTakeXPath", QStringLiteral("//OrderId"));
    click(control<QPushButton>("btnTakeFromAnswer"));
    EXPECT_EQ(control<QLabel>("lblTaken")->text(), QStringLiteral("No answer yet: send a request first"));

    // Any request will do, since the server's reply does not depend on it.
    mCustom(*window)->setText(QStringLiteral("<Q/>"));
    sendAndWait();
    type("eTakeXPath", QStringLiteral("//Missing"));
    click(control<QPushButton>("btnTakeFromAnswer"));
    EXPECT_EQ(control<QLabel>("lblTaken")->text(),
              QStringLiteral("//Missing finds nothing in the last answer"));
    type("eTakeXPath", QStringLiteral("//OrderId"));
    click(control<QPushButton>("btnTakeFromAnswer"));
    EXPECT_EQ(control<QLabel>("lblTaken")->text(), QStringLiteral("order = 4711"));
    // A single row: the two failed attempts have stored nothing.
    EXPECT_EQ(shownValues(), QStringList{QStringLiteral("order=4711 (answer)")});

    mCustom(*window)->setText(QStringLiteral("<Status><Order>${order}</Order></Status>"));
    sendAndWait();
    // The number from the first answer is now part of a request, in the escaped form in which the
    // query travels.
    EXPECT_NE(lastBody().find("&lt;Order&gt;4711&lt;/Order&gt;"), std::string::npos) << lastBody();
}

TEST_F(VariablesWindow, AFieldHoldingAPlaceholderShowsItsValueWhenThePointerRestsOnIt) {
    showVariablesPage();
    type("eVariableName", QStringLiteral("when"));
    type("eVariableValue", QStringLiteral("2026-12-18"));
    click(control<QPushButton>("btnSetVariable"));

    QWidget tab;
    // Owned by the tab, which deletes it. The hints object is declared after both and so is
    // destroyed before them.
    auto* field = new QLineEdit(&tab);
    // The hints know nothing of variables themselves; they ask through this function, which
    // resolves with the values of the window.
    variablesview::PlaceholderHints hints(
        [this](const QString& value) { return variables->resolveValue(value); });
    hints.attach({&tab});
    tab.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
    // Sends the tooltip event directly, so no real pointer and no resting time are needed. An
    // empty string stands for no visible tip.
    const auto hover = [&] {
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), field->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(field, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // A text without a placeholder gives no hint, one that resolves gives "= " and the whole
    // result, and one that does not gives the reason instead.
    const struct {
        const char* text;
        QString hint;
    } cases[] = {
        {"plain", QString()},
        {"${when}T10:00", QStringLiteral("= 2026-12-18T10:00")},
        {"${nowhere}", QStringLiteral("Undefined placeholder ${nowhere} at the field")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // hover() reads whatever tip is on screen, so the one from the case before is dismissed
        // first.
        QToolTip::hideText();
        field->setText(QLatin1String(c.text));
        EXPECT_EQ(hover(), c.hint);
    }
}

TEST_F(VariablesWindow, TheChosenEnvironmentsCredentialsGoWithTheCall) {
    QDir(dir.path()).mkdir(QStringLiteral("envs"));
    // Names no address, so the call goes to the server set in SetUp().
    writeFile(path("envs/secured.env"), "user = alice\nsecret password = pw-of-alice\n");
    writeFile(path("envs/broken.env"), "wss-user = bob\nwss-timestamp = forever\n");
    prompter.answerNextDialog(path("envs"));
    click(control<QToolButton>("btnEnvironmentFolder"));
    auto* choice = control<QComboBox>("cbEnvironment");
    choice->setCurrentIndex(choice->findText(QStringLiteral("secured")));
    mCustom(*window)->setText(QStringLiteral("<Q/>"));
    sendAndWait();
    ASSERT_EQ(server.requests().size(), 1u);
    // Basic authentication sends user and password joined by a colon, in Base64.
    EXPECT_EQ(server.requests().back().header("Authorization"),
              "Basic " + QByteArray("alice:pw-of-alice").toBase64().toStdString());

    // A key that cannot be used holds the call back with its reason.
    choice->setCurrentIndex(choice->findText(QStringLiteral("broken")));
    // A plain click instead of sendAndWait(), because this call is held back and no answer will
    // come.
    click(btnRequest(*window));
    EXPECT_EQ(prompter.errors.size(), 1);
    // value(0) gives an empty string when there is no error, so the check fails cleanly instead of
    // reading past the list.
    EXPECT_TRUE(prompter.errors.value(0).contains(QStringLiteral("wss-timestamp")))
        << prompter.errors.join(u'\n').toStdString();
    // Still the one request sent with the first environment.
    EXPECT_EQ(server.requests().size(), 1u);
}
