/*
 * Builds the request document from what the tester has entered on the active tab. The tab's object
 * name selects the request type in the schema's envelope, and that type's fields are then written
 * as XML elements in schema order. Controls are found by name alone, and inputKindOf decides which
 * class each must have, so the tab has to come from the same schema as the one passed in. The
 * document lives in the caller's XmlDocument, its text is returned, and a ticked check box also
 * puts an indented copy into the free-text memo.
 */
#include "editor/RequestAssembler.h"

#include "editor/ControlNames.h"
#include "editor/IndentedXml.h"
#include "editor/InputKind.h"
#include "platform/ui/DateField.h"
#include "platform/ui/Memo.h"
#include "platform/ui/PageControl.h"
#include "platform/xml/XmlNode.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QTabWidget>

namespace qev::editor {
namespace {

// Spaces and control characters off both ends, as a tester expects of a typed line.
QString trimmedLine(const QString& line) {
    qsizetype begin = 0;
    qsizetype end = line.size();
    // Everything up to U+0020 goes, but a no-break space stays, which QString::trimmed would
    // remove too. For two blanks, "7", a blank and a tab, begin stops at 2 and end falls from 5 to
    // 3, leaving "7". A line of blanks ends with begin equal to end and gives an empty string.
    while (begin < end && line.at(begin).unicode() <= u' ')
        ++begin;
    while (end > begin && line.at(end - 1).unicode() <= u' ')
        --end;
    return line.mid(begin, end - begin);
}

// The tab's controls by name in lower case: names are found without regard to case.
QHash<QString, QWidget*> controlsByName(QWidget* tab) {
    QHash<QString, QWidget*> controls;
    // Only direct children of the tab are seen. Of two names that differ only in case the later
    // child would replace the earlier one, which is why the tab builder refuses such fields.
    for (QObject* child : tab->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->objectName().isEmpty())
            controls.insert(widget->objectName().toLower(), widget);
    return controls;
}

// An unknown name gives a null pointer from the hash, and a control of another class gives null
// from the cast, so both end in the same error.
template <typename Control>
Control* inputControl(const QHash<QString, QWidget*>& controls, QWidget* tab, const QString& requestType,
                      const QString& field) {
    const QString name = inputControlName(requestType, field);
    auto* control = qobject_cast<Control*>(controls.value(name.toLower()));
    if (!control)
        throw Exception(
            QStringLiteral("The request tab \"%1\" has no input control \"%2\" for the field \"%3\"; "
                           "load the request schema again")
                .arg(tab->objectName(), name, field));
    return control;
}

// The page control of the window can have no active page at all.
QWidget* activePage(QTabWidget* pages) {
    if (auto* pageControl = qobject_cast<ui::PageControl*>(pages))
        return pageControl->activePage();
    return pages->currentWidget();
}

} // namespace

QStringList memoValues(const ui::Memo& memo) {
    QStringList values;
    for (const QString& line : memo.lines())
        if (QString trimmed = trimmedLine(line); !trimmed.isEmpty())
            values << std::move(trimmed);
    return values;
}

RequestAssembler::RequestAssembler(QTabWidget* pcRequest, ui::Memo* mCustom, QAbstractButton* cbCopyRequest)
    : pcRequest_(pcRequest), mCustom_(mCustom), cbCopyRequest_(cbCopyRequest) {
}

QString RequestAssembler::buildRequestText(const schema::Schema* requestSchema,
                                           xml::XmlDocument& xdRequest) const {
    QWidget* tab = activePage(pcRequest_);
    if (!requestSchema || !tab)
        return {};

    const schema::Element envelope = requestSchema->envelopeElement();
    xdRequest = xml::XmlDocument::create();
    xdRequest.setStandalone(true);
    xdRequest.setEncoding(QStringLiteral("UTF-8"));
    // Taken after the assignment above, because the nodes must belong to the new document.
    xmlDocPtr doc = xdRequest.get();
    xmlNodePtr root = xml::appendElement(nullptr, envelope.name(), doc);
    xdRequest.setRoot(root);

    schema::Element requestType;
    for (const schema::Element& candidate : envelope.childElements()) {
        // Compared with case, unlike the control names; the first request type that matches wins.
        if (requestTabName(candidate.name()) == tab->objectName()) {
            requestType = candidate;
            break;
        }
    }
    if (requestType.isNull())
        return {};

    const QString typeName = requestType.name();
    xmlNodePtr typeElement = xml::appendElement(root, typeName, doc);
    const QHash<QString, QWidget*> controls = controlsByName(tab);
    // An empty value still makes the element, only without a text node.
    const auto write = [&](const QString& field, const QString& value) {
        xmlNodePtr element = xml::appendElement(typeElement, field, doc);
        if (!value.isEmpty())
            xml::appendText(element, value);
    };

    for (const schema::Element& field : requestType.childElements()) {
        const QString fieldName = field.name();
        const bool required = field.isRequired();
        QString value;
        // Combo box, date and edit box leave their value to the shared write below the switch. A
        // memo can give several elements, so it writes them itself and continues with the next
        // field.
        switch (inputKindOf(field)) {
        case InputKind::ComboBox: {
            const auto* combo = inputControl<QComboBox>(controls, tab, typeName, fieldName);
            // An optional list starts with "( no selection )", which stands for no value.
            if (required || combo->currentIndex() > 0)
                value = combo->currentText();
            break;
        }
        case InputKind::DatePicker: {
            const auto* date = inputControl<ui::DateField>(controls, tab, typeName, fieldName);
            if (date->isChecked())
                value = date->date().toString(QStringLiteral("yyyy-MM-dd"));
            break;
        }
        case InputKind::EditBox:
            // Taken untrimmed, so a single blank counts as a value here, while a memo line of
            // blanks is dropped.
            value = inputControl<QLineEdit>(controls, tab, typeName, fieldName)->text();
            break;
        case InputKind::Memo: {
            // Lines as typed, one per paragraph; the wrapping on screen does not split them.
            const QStringList values =
                memoValues(*inputControl<ui::Memo>(controls, tab, typeName, fieldName));
            // Lines "A", a blank one and "B" give two elements of the same name, A and B. A memo
            // without values gives one empty element if the field is required and none if it is
            // optional.
            for (const QString& line : values)
                write(fieldName, line);
            if (values.isEmpty() && required)
                write(fieldName, {});
            continue;
        }
        }
        // An optional field without a value is absent from the request; a required one appears
        // even when empty.
        if (required || !value.isEmpty())
            write(fieldName, value);
    }

    const QString result = xdRequest.toText();
    // Only the copy is indented; the returned text stays as serialised.
    if (cbCopyRequest_->isChecked())
        mCustom_->setText(indentXml(result));
    return result;
}

} // namespace qev::editor
