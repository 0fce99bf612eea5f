// The part of the main window the request editor works on, built from real widgets for tests.
#pragma once

#include "editor/RequestAssembler.h"
#include "editor/RequestTabBuilder.h"
#include "platform/ui/HorizontalScrollPage.h"
#include "platform/ui/Memo.h"
#include "platform/ui/PageControl.h"
#include "schema/SchemaFiles.h"

#include <QCheckBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QWidget>

namespace qev::test {

class EditorWindow {
public:
    EditorWindow() {
        window.setObjectName(QStringLiteral("frmMain"));
        window.resize(950, 700);
        // A font of the window's own, as the real one has: controls must be measured in it.
        QFont font = window.font();
        font.setPointSize(font.pointSize() + 5);
        window.setFont(font);
        pcRequest = new ui::PageControl(&window);
        pcRequest->setObjectName(QStringLiteral("pcRequest"));
        pcRequest->setGeometry(0, 40, 950, 250);
        auto* tsCustom = new QWidget;
        tsCustom->setObjectName(QStringLiteral("tsCustom"));
        mCustom = new ui::Memo(tsCustom);
        mCustom->setObjectName(QStringLiteral("mCustom"));
        pcRequest->addTab(tsCustom, QStringLiteral("Poljubno"));
        btnRequest = new QPushButton(QStringLiteral("Pošlji"), &window);
        btnRequest->setObjectName(QStringLiteral("btnRequest"));
        cbCopyRequest = new QCheckBox(QStringLiteral("Shrani v Poljubno"), &window);
        cbCopyRequest->setObjectName(QStringLiteral("cbCopyRequest"));
        cbCopyRequest->move(100, 0);
        window.show();
    }

    // Writes the schema text into a file of the given name and generates the tabs from it.
    void generate(const QByteArray& schemaText, const QString& fileName = QStringLiteral("TestRequest.xsd")) {
        generateFrom(files.write(fileName, schemaText));
    }
    void generateFrom(const QString& path) { builder().buildRequestTabs(path, requestSchema); }

    QString assemble() { return assembler().buildRequestText(requestSchema.get(), xdRequest); }

    editor::RequestTabBuilder builder() { return {&window, pcRequest, btnRequest}; }
    editor::RequestAssembler assembler() { return {pcRequest, mCustom, cbCopyRequest}; }

    QWidget* tab(const QString& name) const {
        for (int i = 0; i < pcRequest->count(); ++i)
            if (pcRequest->widget(i)->objectName() == name)
                return pcRequest->widget(i);
        return nullptr;
    }
    void activate(const QString& tabName) { pcRequest->setCurrentWidget(tab(tabName)); }

    template <typename Control = QWidget>
    Control* control(const QString& tabName, const QString& name) const {
        QWidget* page = tab(tabName);
        return page ? page->findChild<Control*>(name, Qt::FindDirectChildrenOnly) : nullptr;
    }

    QStringList tabNames() const {
        QStringList names;
        for (int i = 0; i < pcRequest->count(); ++i)
            names << pcRequest->widget(i)->objectName();
        return names;
    }
    // Object names of the tab's child widgets in creation order, but for a request page's own
    // scroll bar.
    QStringList controlNames(const QString& tabName) const {
        QStringList names;
        QWidget* page = tab(tabName);
        const auto* scrolling = qobject_cast<ui::HorizontalScrollPage*>(page);
        for (QObject* child : page->children())
            if (child->isWidgetType() && (!scrolling || child != scrolling->scrollBar()))
                names << child->objectName();
        return names;
    }

    SchemaFiles files;
    QWidget window;
    ui::PageControl* pcRequest;
    ui::Memo* mCustom;
    QPushButton* btnRequest;
    QCheckBox* cbCopyRequest;
    std::shared_ptr<const schema::Schema> requestSchema;
    xml::XmlDocument xdRequest;
};

// A request schema whose envelope element Requests holds the given request type declarations;
// further global declarations follow it.
inline QByteArray requestSchemaText(const QByteArray& requestTypes, const QByteArray& globals = {}) {
    return SchemaFiles::xsd("<xs:element name=\"Requests\"><xs:complexType><xs:sequence>\n" + requestTypes +
                            "\n</xs:sequence></xs:complexType></xs:element>\n" + globals);
}

// One request type Order holding the given field declarations.
inline QByteArray orderSchemaText(const QByteArray& fields, const QByteArray& globals = {}) {
    return requestSchemaText("<xs:element name=\"Order\"><xs:complexType><xs:sequence>\n" + fields +
                                 "\n</xs:sequence></xs:complexType></xs:element>",
                             globals);
}

} // namespace qev::test
