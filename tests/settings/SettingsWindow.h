// A main window with its settings attached, started and closed as the client does, over a temporary
// executable folder that holds a small request and response schema pair.
#pragma once

#include "app/MainWindow.h"
#include "app/SettingsAttachment.h"
#include "client/ClientAssembly.h"
#include "app/WindowSettings.h"
#include "platform/core/ExecutableFolder.h"
#include "platform/ini/ProfileFile.h"
#include "platform/ui/DateField.h"
#include "platform/ui/Memo.h"
#include "platform/ui/PageControl.h"
#include "support/QtPrinting.h"
#include "support/RecordingPrompter.h"
#include "support/TestFiles.h"
#include "support/WindowControls.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace qev::test {

// The request schema: Order with an edit box, a drop-down list of three, a required and an optional
// date and a memo; Query with one edit box. withNumber false drops Order's field Number.
inline QByteArray orderSchema(bool withNumber = true) {
    // The leading QByteArray is needed because string literals cannot be added to each other. The
    // order of the elements is the order in which the tests expect the keys under TSORDER. Due
    // gets its tick from minOccurs="0", and the three enumeration values make 2 the last valid
    // index of State.
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="Requests"><xs:complexType><xs:sequence>
    <xs:element name="Order"><xs:complexType><xs:sequence>)") +
           (withNumber ? R"(
      <xs:element name="Number" type="xs:string"/>)"
                       : "") +
           R"(
      <xs:element name="State" type="StateType"/>
      <xs:element name="Date" type="xs:date"/>
      <xs:element name="Due" type="xs:date" minOccurs="0"/>
      <xs:element name="Lines" type="xs:string" maxOccurs="unbounded"/>
    </xs:sequence></xs:complexType></xs:element>
    <xs:element name="Query"><xs:complexType><xs:sequence>
      <xs:element name="Customer" type="xs:string"/>
    </xs:sequence></xs:complexType></xs:element>
  </xs:sequence></xs:complexType></xs:element>
  <xs:simpleType name="StateType"><xs:restriction base="xs:string">
    <xs:enumeration value="open"/><xs:enumeration value="closed"/><xs:enumeration value="held"/>
  </xs:restriction></xs:simpleType>
</xs:schema>
)";
}

inline QByteArray orderResponseSchema() {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="Responses"><xs:complexType><xs:sequence>
    <xs:element name="OrderAnswer"><xs:complexType><xs:sequence>
      <xs:element name="Status" type="xs:string"/>
    </xs:sequence></xs:complexType></xs:element>
  </xs:sequence></xs:complexType></xs:element>
</xs:schema>
)";
}

// The sections of a settings file with their keys and values, in file order.
using Section = std::pair<QString, std::vector<std::pair<QString, QString>>>;
// Lines are split at CRLF only. Keys ahead of the first section and lines without "=" are dropped,
// while repeated sections and keys stay, so a test can see a duplicate.
inline std::vector<Section> sectionsOf(const QByteArray& bytes) {
    std::vector<Section> sections;
    for (QString line : QString::fromUtf8(bytes).split(QStringLiteral("\r\n"))) {
        // mid drops the first and the last character: "[SETUP]" has seven, so the five from index
        // 1 are kept. Below, only the first "=" divides, and "edtOrder_Number=abc=def" gives the
        // value "abc=def".
        if (line.startsWith(u'['))
            sections.push_back({line.mid(1, line.size() - 2), {}});
        else if (line.contains(u'=') && !sections.empty())
            sections.back().second.push_back({line.section(u'=', 0, 0), line.section(u'=', 1)});
    }
    return sections;
}

class SettingsWindowTest : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body. The executable path has to be
        // redirected before a window starts, because the settings file is found from it.
        ASSERT_TRUE(dir.isValid());
        overrideExecutablePath(dir.filePath(QStringLiteral("qevtester")));
        schemaFile = dir.filePath(QStringLiteral("schemas/OrderRequest.xsd"));
        writeSchemas(true);
    }
    void TearDown() override {
        // Closing comes first, since it saves into dir, which lives only as long as the fixture.
        closeWindow();
        overrideExecutablePath({});
    }

    void writeSchemas(bool withNumber) {
        QDir().mkpath(dir.filePath(QStringLiteral("schemas")));
        writeFile(schemaFile, orderSchema(withNumber));
        writeFile(dir.filePath(QStringLiteral("schemas/OrderResponse.xsd")), orderResponseSchema());
    }

    // Creation of the window: its controls, then FormCreate with the settings load.
    void startWindow(bool checks = false) {
        client::ClientAssembly::Parts parts = client::ClientAssembly::windowOnly();
        parts.settings = true;
        parts.checks = checks;
        assembly = std::make_unique<client::ClientAssembly>(parts);
        window = &assembly->window();
        attachment = assembly->settings();
        // The load runs in here, so a test that wants a certain settings file writes it before
        // startWindow.
        window->formCreate();
    }
    // Closing: the window is hidden, FormDestroy saves, then everything goes.
    void closeWindow() {
        // Resetting an empty pointer does nothing, so TearDown may follow a test that has already
        // closed its window.
        assembly.reset();
        window = nullptr;
        attachment = nullptr;
    }
    void restart() {
        closeWindow();
        startWindow();
    }
    // "Schema ..." answered with the file.
    void chooseSchema(const QString& file) {
        // The answer is queued first because click() runs the handler before it returns; a click
        // with no answer queued counts as a cancelled dialog.
        prompter.answerNextDialog(file);
        btnOpenSchema(*window)->click();
    }

    QString bootPath() const { return dir.filePath(QStringLiteral("qevtester.boot")); }
    QByteArray boot() const { return readFile(bootPath()); }
    // Names are compared without regard to case and the first match wins. "<missing>" tells an
    // absent key from one stored empty, such as "SchemaFile=".
    QString stored(const QString& section, const QString& key) const {
        for (const auto& [name, keys] : sectionsOf(boot()))
            if (name.compare(section, Qt::CaseInsensitive) == 0)
                for (const auto& [k, v] : keys)
                    if (k.compare(key, Qt::CaseInsensitive) == 0)
                        return v;
        return QStringLiteral("<missing>");
    }

    QWidget* page(const QString& name) const {
        for (int i = 0; i < pcRequest(*window)->count(); ++i)
            if (pcRequest(*window)->widget(i)->objectName() == name)
                return pcRequest(*window)->widget(i);
        return nullptr;
    }
    // Looks the control up afresh on each call, because a restart or a schema choice replaces the
    // pages and leaves older pointers dangling. Gives nullptr when the page, the name or the type
    // does not match.
    template <class Control> Control* control(const QString& tab, const QString& name) const {
        QWidget* p = page(tab);
        return p ? p->findChild<Control*>(name, Qt::FindDirectChildrenOnly) : nullptr;
    }
    // Null when the schema was written without Number.
    QLineEdit* number() const {
        return control<QLineEdit>(QStringLiteral("tsOrder"), QStringLiteral("edtOrder_Number"));
    }
    QComboBox* state() const {
        return control<QComboBox>(QStringLiteral("tsOrder"), QStringLiteral("edtOrder_State"));
    }
    ui::DateField* date() const {
        return control<ui::DateField>(QStringLiteral("tsOrder"), QStringLiteral("edtOrder_Date"));
    }
    ui::DateField* due() const {
        return control<ui::DateField>(QStringLiteral("tsOrder"), QStringLiteral("edtOrder_Due"));
    }
    ui::Memo* lines() const {
        return control<ui::Memo>(QStringLiteral("tsOrder"), QStringLiteral("edtOrder_Lines"));
    }
    QLineEdit* customer() const {
        return control<QLineEdit>(QStringLiteral("tsQuery"), QStringLiteral("edtQuery_Customer"));
    }

    QStringList pageNames() const {
        QStringList names;
        for (int i = 0; i < pcRequest(*window)->count(); ++i)
            names << pcRequest(*window)->widget(i)->objectName();
        return names;
    }

    // Declared ahead of assembly and so destroyed after it.
    QTemporaryDir dir;
    // Outlives the restarts within a test, so errors and dialogs add up over all its windows.
    RecordingPrompter prompter;
    QString schemaFile;
    std::unique_ptr<client::ClientAssembly> assembly;
    // The assembly's.
    app::MainWindow* window = nullptr;
    app::SettingsAttachment* attachment = nullptr;
};

} // namespace qev::test
