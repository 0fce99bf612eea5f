// The window on a light, a dark and a high-contrast desktop palette at twice the scale: the red frame
// of a field its check marks, the Suite page's verdicts and the History page's mark of a call shown
// keep their contrast, measured on the colours the real widgets paint with; a screenshot of each
// palette goes to the tests' output folder.
#include "app/MainWindow.h"
#include "checks/view/ChecksAttachment.h"
#include "checks/view/FieldMarks.h"
#include "client/ClientAssembly.h"
#include "historyview/HistoryAttachment.h"
#include "historyview/HistoryPage.h"
#include "platform/core/ExecutableFolder.h"
#include "platform/ui/ReadableColor.h"
#include "suiteview/SuiteAttachment.h"
#include "suiteview/SuitePage.h"
#include "suiteview/SuiteResultsModel.h"
#include "support/RecordingPrompter.h"
#include "support/TestFiles.h"
#include "support/WindowControls.h"

#include <QApplication>
#include <QDir>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace qev::test {
namespace {

struct PaletteCase {
    const char* name;
    QPalette (*make)();
};

QPalette light() {
    return QApplication::style()->standardPalette();
}

// A dark theme as desktops ship them: light grey text on near-black.
QPalette dark() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    p.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    p.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
    p.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
    p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::ButtonText, QColor(0xe0, 0xe0, 0xe0));
    p.setColor(QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
    p.setColor(QPalette::HighlightedText, QColor(0x10, 0x10, 0x10));
    return p;
}

// A high-contrast theme: white on black, yellow for what is chosen.
QPalette highContrast() {
    QPalette p;
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::AlternateBase, QPalette::Button})
        p.setColor(role, Qt::black);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(role, Qt::white);
    p.setColor(QPalette::Highlight, Qt::yellow);
    p.setColor(QPalette::HighlightedText, Qt::black);
    return p;
}

// One request type whose field Code must be three capitals.
const QByteArray kSchema = R"(<?xml version="1.0" encoding="UTF-8"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="Requests"><xs:complexType><xs:sequence>
    <xs:element name="Form"><xs:complexType><xs:sequence>
      <xs:element name="Code"><xs:simpleType><xs:restriction base="xs:string">
        <xs:pattern value="[A-Z]{3}"/></xs:restriction></xs:simpleType></xs:element>
      <xs:element name="Note" type="xs:string"/>
    </xs:sequence></xs:complexType></xs:element>
  </xs:sequence></xs:complexType></xs:element>
</xs:schema>
)";

class ReadablePaletteTest : public testing::TestWithParam<PaletteCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        before = QApplication::palette();
        QApplication::setPalette(GetParam().make());
        overrideExecutablePath(dir.filePath(QStringLiteral("qevtester")));
        writeFile(dir.filePath(QStringLiteral("qevportal.xslt")), markingStylesheet("V1"));
        writeFile(dir.filePath(QStringLiteral("FormRequest.xsd")), kSchema);
        assembly = std::make_unique<client::ClientAssembly>();
        window = &assembly->window();
        window->formCreate();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    void TearDown() override {
        assembly.reset();
        overrideExecutablePath({});
        QApplication::setPalette(before);
    }

    // The field Code marked by its check: "Schema ..." with the file, a wrong value typed and left.
    QLineEdit* markedField() {
        prompter.answerNextDialog(dir.filePath(QStringLiteral("FormRequest.xsd")));
        btnOpenSchema(*window)->click();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !assembly->checks()->compiling(); }, 30000));
        pcRequest(*window)->setActivePageIndex(1);
        auto* code = namedChild<QLineEdit>(*window, "edtForm_Code");
        code->setFocus();
        QTest::keyClicks(code, "ab");
        namedChild<QLineEdit>(*window, "edtForm_Note")->setFocus();
        EXPECT_FALSE(checks::FieldMarks::markOf(code).isEmpty());
        return code;
    }
    void screenshot(const char* what) const {
        const QString folder = QStringLiteral(QEV_TEST_OUTPUT "/palette");
        QDir().mkpath(folder);
        const QPixmap shot = window->grab();
        EXPECT_EQ(shot.devicePixelRatio(), 2.0);
        EXPECT_EQ(shot.width(), window->width() * 2);
        EXPECT_TRUE(
            shot.save(folder + QStringLiteral("/%1-%2-scale-2.png")
                                   .arg(QString::fromUtf8(GetParam().name), QString::fromUtf8(what))));
    }

    QPalette before;
    QTemporaryDir dir;
    RecordingPrompter prompter;
    std::unique_ptr<client::ClientAssembly> assembly;
    app::MainWindow* window = nullptr;
};

TEST_P(ReadablePaletteTest, TheRedFrameOfAMarkedFieldStandsOutFromTheFieldAndTheWindow) {
    QLineEdit* code = markedField();
    QApplication::processEvents();
    // The frame as painted, in device pixels: the middle of its left edge.
    const QImage painted = code->grab().toImage();
    const QColor frame = painted.pixelColor(1, painted.height() / 2);
    EXPECT_GT(frame.red(), frame.green() + 60) << "the frame is not red: " << frame.name().toStdString();
    const QColor field = code->palette().color(QPalette::Base);
    const QColor page = code->parentWidget()->palette().color(QPalette::Window);
    EXPECT_GE(ui::contrastRatio(frame, field), 3.0)
        << frame.name().toStdString() << " in " << field.name().toStdString();
    EXPECT_GE(ui::contrastRatio(frame, page), 3.0)
        << frame.name().toStdString() << " on " << page.name().toStdString();
    screenshot("marked-field");
}

TEST_P(ReadablePaletteTest, TheSuiteVerdictsKeepTheirContrastOnEveryRow) {
    suiteview::SuitePage* page = assembly->suites()->page();
    pcResponse(*window)->setCurrentWidget(page);
    suiteview::SuiteResultsModel* model = page->model();
    const std::vector<suite::Verdict> verdicts = {suite::Verdict::Pass, suite::Verdict::Fail,
                                                  suite::Verdict::Error, suite::Verdict::Skipped,
                                                  suite::Verdict::Fail};
    std::vector<suite::SuiteCase> cases;
    for (std::size_t i = 0; i < verdicts.size(); ++i)
        cases.push_back({dir.path(), QStringLiteral("case%1").arg(i), {}});
    model->setCases(cases);
    for (std::size_t i = 0; i < verdicts.size(); ++i) {
        suite::CaseResult result;
        result.testCase = cases[i];
        result.verdict = verdicts[i];
        result.answer = "<A/>";
        model->setResult(result);
    }
    model->markAccepted(4); // a failed case whose answer was accepted
    QApplication::processEvents();
    const QPalette& table = page->table()->palette();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QColor text =
            model->data(model->index(row, suiteview::SuiteResultsModel::Verdict), Qt::ForegroundRole)
                .value<QBrush>()
                .color();
        for (auto role : {QPalette::Base, QPalette::AlternateBase})
            EXPECT_GE(ui::contrastRatio(text, table.color(role)), 4.5)
                << model->verdictText(row).toStdString() << ": " << text.name().toStdString() << " on "
                << table.color(role).name().toStdString();
    }
    // On the light palette the verdicts keep the colours they always had.
    if (QByteArray(GetParam().name) == "light") {
        EXPECT_EQ(model->data(model->index(0, 0), Qt::ForegroundRole).value<QBrush>().color(),
                  QColor(0x1e, 0x7b, 0x34));
    }
    screenshot("suite");
    // Closed with "XML" shown: with the Suite page shown, taking it away makes the History page in the
    // middle of the close, which then fails as the history goes (a fault of the close, not of the colours).
    pcResponse(*window)->setActivePageIndex(0);
}

TEST_P(ReadablePaletteTest, TheHistoryMarkOfACallShownIsReadable) {
    // The mark is the History page's, made with the page.
    assembly->history()->page();
    auto* mark = namedChild<QLabel>(*window, "lblHistoryShown");
    mark->setText(QStringLiteral("Shown: a call of the history"));
    mark->show();
    QApplication::processEvents();
    const QColor text = mark->palette().color(mark->foregroundRole());
    const QImage painted = mark->grab().toImage();
    const QColor background = painted.pixelColor(1, 1);
    EXPECT_GE(ui::contrastRatio(text, background), 4.5)
        << text.name().toStdString() << " on " << background.name().toStdString();
    screenshot("history-mark");
}

INSTANTIATE_TEST_SUITE_P(Palettes, ReadablePaletteTest,
                         testing::Values(PaletteCase{"light", light}, PaletteCase{"dark", dark},
                                         PaletteCase{"high-contrast", highContrast}),
                         [](const testing::TestParamInfo<PaletteCase>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
} // namespace qev::test
