// Request tabs as testers' schemas make them: a tab of 200 fields whose last columns lie past the
// window's right edge, reached with the wheel and the Tab key, filled in and sent to the demo
// service; and element names with "-", "." and Slovenian letters that keep their values over a
// restart.
#include "DemoServer.h"
#include "platform/ui/HorizontalScrollPage.h"
#include "settings/SettingsWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

namespace qev::test {
namespace {

// Requests/Long with the optional text fields F001 .. F200.
QByteArray longSchema() {
    QByteArray fields;
    for (int i = 1; i <= 200; ++i)
        fields += QStringLiteral("<xs:element name=\"F%1\" type=\"xs:string\" minOccurs=\"0\"/>\n")
                      .arg(i, 3, 10, QLatin1Char('0'))
                      .toUtf8();
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="Requests"><xs:complexType><xs:sequence>
    <xs:element name="Long"><xs:complexType><xs:sequence>
)" + fields +
           R"(    </xs:sequence></xs:complexType></xs:element>
  </xs:sequence></xs:complexType></xs:element>
</xs:schema>
)";
}

// One notch of a plain mouse wheel turned towards the tester with the pointer at the page's centre,
// delivered as the window system does: to the widget under the pointer, then up to its parents.
void wheelDown(QWidget* page) {
    const QPoint centre(page->width() / 2, page->height() / 2);
    QWidget* target = page->childAt(centre);
    if (!target)
        target = page;
    // Each widget on the way gets the event as the window system's delivery hands it on: a copy
    // in its own coordinates, until one accepts it. (An event sent to the child alone is not
    // handed on here.)
    for (QWidget* widget = target; widget; widget = widget->parentWidget()) {
        const QPointF local = widget->mapFrom(page->window(), page->mapTo(page->window(), centre));
        QWheelEvent event(local, widget->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&event);
        event.ignore();
        QApplication::sendEvent(widget, &event);
        if (event.isAccepted() || widget == page)
            return;
    }
}

bool fullyInView(QWidget* control) {
    const QWidget* page = control->parentWidget();
    return control->x() >= 0 && control->x() + control->width() <= page->width() && control->isVisible();
}

class LongFormTest : public SettingsWindowTest {
protected:
    void SetUp() override {
        SettingsWindowTest::SetUp();
        writeFile(dir.filePath(QStringLiteral("qevportal.xslt")), markingStylesheet("HTML"));
    }

    void openLongForm() {
        writeFile(schemaFile, longSchema());
        startWindow();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        chooseSchema(schemaFile);
        ASSERT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join(u'\n').toStdString();
        pcRequest(*window)->setActivePageIndex(1);
        longPage = qobject_cast<ui::HorizontalScrollPage*>(page(QStringLiteral("tsLong")));
        ASSERT_NE(longPage, nullptr);
        last = control<QLineEdit>(QStringLiteral("tsLong"), QStringLiteral("edtLong_F200"));
        first = control<QLineEdit>(QStringLiteral("tsLong"), QStringLiteral("edtLong_F001"));
        ASSERT_TRUE(last && first);
    }

    ui::HorizontalScrollPage* longPage = nullptr;
    QLineEdit* first = nullptr;
    QLineEdit* last = nullptr;
};

TEST_F(LongFormTest, LastFieldIsReachedWithTheWheelFilledInAndSent) {
    RunningDemo demo;
    openLongForm();
    // The columns run past the right edge, and the page shows its scroll bar below them.
    ASSERT_GT(last->x(), longPage->width());
    ASSERT_NE(longPage->scrollBar(), nullptr);
    EXPECT_TRUE(longPage->scrollBar()->isVisible());
    const int shownHeight = longPage->height() - longPage->scrollBar()->height();
    for (QWidget* control : longPage->contentWidgets())
        EXPECT_LE(control->y() + control->height(), shownHeight) << control->objectName().toStdString();

    // The wheel anywhere over the page (over a field too) scrolls it until the last column shows.
    for (int notch = 0; notch < 500 && !fullyInView(last); ++notch)
        wheelDown(longPage);
    ASSERT_TRUE(fullyInView(last)) << "last field at " << last->x() << " of " << longPage->width();
    EXPECT_EQ(longPage->scrollBar()->value(), longPage->scrollOffset());
    EXPECT_LE(longPage->scrollOffset(), longPage->maximumOffset());

    QTest::mouseClick(last, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), last);
    QTest::keyClicks(last, QStringLiteral("the last one"));
    EXPECT_EQ(last->text(), QStringLiteral("the last one"));

    eServer(*window)->setText(QStringLiteral("http://127.0.0.1:%1/soap/DUvoRuvozu").arg(demo.port()));
    btnRequest(*window)->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->callRunning(); }, 60000));
    ASSERT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join(u'\n').toStdString();
    const QString answer = dir.filePath(QStringLiteral("tmp.xml"));
    EXPECT_EQ(elementText(answer, "RequestType"), QStringLiteral("Long"));
    EXPECT_EQ(elementText(answer, "Name"), QStringLiteral("F200"));
    EXPECT_EQ(elementText(answer, "Value"), QStringLiteral("the last one"));
}

TEST_F(LongFormTest, FocusMovedByTabScrollsTheFieldIntoView) {
    openLongForm();
    first->setFocus();
    for (int i = 1; i < 200; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), last);
    EXPECT_TRUE(fullyInView(last));
    // Back to the first field: the page scrolls back to its start.
    first->setFocus();
    EXPECT_EQ(longPage->scrollOffset(), 0);
    EXPECT_EQ(first->x(), 10);
}

TEST_F(LongFormTest, HigherWindowPullsTheColumnsBackAndKeepsTheScrollWithinRange) {
    openLongForm();
    last->setFocus();
    const int scrolled = longPage->scrollOffset();
    ASSERT_GT(scrolled, 0);
    window->setRequestHeight(window->requestHeight() + 200);
    QApplication::processEvents();
    EXPECT_LE(longPage->scrollOffset(), longPage->maximumOffset());
    EXPECT_LT(longPage->maximumOffset(), scrolled);
    // The layout starts at the margin of the content, wherever the page is scrolled to.
    EXPECT_EQ(first->x(), 10 - longPage->scrollOffset());
}

// Names that are XML names but no identifiers: controls, settings keys and the request document use
// them as they stand.
QByteArray slovenianSchema() {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="Zahtevki"><xs:complexType><xs:sequence>
    <xs:element name="Naročilo-2.0"><xs:complexType><xs:sequence>
      <xs:element name="Šifra.žrebanja-č" type="xs:string"/>
      <xs:element name="Čas" type="xs:date" minOccurs="0"/>
      <xs:element name="Opombe" type="xs:string" maxOccurs="unbounded"/>
    </xs:sequence></xs:complexType></xs:element>
  </xs:sequence></xs:complexType></xs:element>
</xs:schema>
)";
}

TEST_F(LongFormTest, NamesOutsideAsciiKeepTheirValuesOverARestart) {
    writeFile(schemaFile, slovenianSchema());
    startWindow();
    chooseSchema(schemaFile);
    ASSERT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join(u'\n').toStdString();
    const QString tab = QString::fromUtf8("tsNaročilo-2.0");
    auto* code = control<QLineEdit>(tab, QString::fromUtf8("edtNaročilo-2.0_Šifra.žrebanja-č"));
    auto* when = control<ui::DateField>(tab, QString::fromUtf8("edtNaročilo-2.0_Čas"));
    auto* notes = control<ui::Memo>(tab, QStringLiteral("edtNaročilo-2.0_Opombe"));
    ASSERT_TRUE(code && when && notes);
    code->setText(QString::fromUtf8("ČŠŽ-1"));
    when->setDate(QDate(2024, 3, 5));
    notes->setText(QStringLiteral("ena\r\ndva"));
    pcRequest(*window)->setActivePageIndex(1);

    restart();
    ASSERT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join(u'\n').toStdString();
    EXPECT_EQ(
        stored(QString::fromUtf8("TSNAROČILO-2.0"), QString::fromUtf8("edtNaročilo-2.0_Šifra.žrebanja-č")),
        QString::fromUtf8("ČŠŽ-1"));
    code = control<QLineEdit>(tab, QString::fromUtf8("edtNaročilo-2.0_Šifra.žrebanja-č"));
    when = control<ui::DateField>(tab, QString::fromUtf8("edtNaročilo-2.0_Čas"));
    notes = control<ui::Memo>(tab, QStringLiteral("edtNaročilo-2.0_Opombe"));
    ASSERT_TRUE(code && when && notes);
    EXPECT_EQ(code->text(), QString::fromUtf8("ČŠŽ-1"));
    EXPECT_EQ(when->date(), QDate(2024, 3, 5));
    EXPECT_EQ(notes->text(), QStringLiteral("ena\r\ndva"));
    EXPECT_EQ(pcRequest(*window)->activePageIndex(), 1);

    // The request document names its elements as the schema does.
    when->setChecked(true);
    cbCopyRequest(*window)->setChecked(true);
    RunningDemo demo;
    eServer(*window)->setText(QStringLiteral("http://127.0.0.1:%1/soap/DUvoRuvozu").arg(demo.port()));
    btnRequest(*window)->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->callRunning(); }, 60000));
    EXPECT_EQ(elementText(dir.filePath(QStringLiteral("tmp.xml")), "Value"), QString::fromUtf8("ČŠŽ-1"));
    EXPECT_TRUE(mCustom(*window)->text().contains(QString::fromUtf8(
        "<Naročilo-2.0>\r\n    <Šifra.žrebanja-č>ČŠŽ-1</Šifra.žrebanja-č>\r\n    <Čas>2024-03-05</Čas>\r\n"
        "    <Opombe>ena</Opombe>\r\n    <Opombe>dva</Opombe>\r\n  </Naročilo-2.0>")))
        << mCustom(*window)->text().toStdString();
}

} // namespace
} // namespace qev::test
