/*
 * Turns a request schema into tabs, one page per request type with a label and an input control
 * for each field. A rebuild drops the old pages, loads the schema, fills each new page before
 * adding it to the page control, and lays all of them out at the end. Object names tie the result
 * to the request assembler, which later finds the request type and the controls by them, so names
 * that differ only in case are refused. A request type that fails throws before its page is added;
 * the message is collected and the loop goes on.
 */
#include "editor/RequestTabBuilder.h"

#include "editor/ControlNames.h"
#include "editor/FieldLayout.h"
#include "editor/InputKind.h"
#include "editor/RequestTabPage.h"
#include "platform/core/Prompter.h"
#include "platform/schema/ElementDocumentation.h"
#include "platform/ui/DateField.h"
#include "platform/ui/Memo.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <limits>

namespace qev::editor {

// Sizes shared by every control of a kind, measured once per generation in the page control's font:
// asking each of thousands of controls would polish them all long before they are shown.
struct ControlMetrics {
    QFontMetrics labelFont;
    int editHeight;
    int comboHeight;
    int dateHeight;
    int dateWithTickBoxHeight;

    // The temporary widgets take font and style from the parent and are gone again when the
    // function returns. The label is polished explicitly because its font metrics are read
    // directly, and before polishing they could lack a font set by a style sheet.
    static ControlMetrics measure(QWidget* parent) {
        QLabel label(parent);
        label.ensurePolished();
        return {label.fontMetrics(), QLineEdit(parent).sizeHint().height(),
                QComboBox(parent).sizeHint().height(), ui::DateField(false, parent).sizeHint().height(),
                ui::DateField(true, parent).sizeHint().height()};
    }

    // The large rectangle is only room to measure in. No word-wrap flag is given, so a caption
    // breaks only at its own line breaks and the result is the size of its text.
    QSize labelSize(const QString& caption) const {
        return labelFont
            .boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs, caption)
            .size();
    }
};

namespace {

// Pixel sizes that do not follow the font. The heights of the one-line controls come from
// ControlMetrics; only the memo has a fixed height.
constexpr int EditBoxWidth = 121;
constexpr int ComboBoxWidth = 145;
constexpr int DatePickerWidth = 186;
constexpr int MemoWidth = 185;
constexpr int MemoHeight = 89;
// Widest caption of a request tab, in pixels of the tab bar's font.
constexpr int MaxCaptionWidth = 300;

// Shown again whatever the generation ends with.
class ShowWhenDone {
public:
    explicit ShowWhenDone(QWidget* widget) : widget_(widget) { widget_->hide(); }
    // Also runs while an exception unwinds, for example from Schema::load, so the page control
    // cannot stay hidden after a failed load.
    ~ShowWhenDone() { widget_->show(); }
    // A copy would show the widget as soon as the copy was destroyed, in the middle of the
    // generation.
    ShowWhenDone(const ShowWhenDone&) = delete;
    ShowWhenDone& operator=(const ShowWhenDone&) = delete;

private:
    QWidget* widget_;
};

// Label has no counterpart in InputKind, because it accompanies a field and is not chosen for one.
// The switch has no default, so a compiler can warn when a new input kind lacks its case.
ControlKind controlKindOf(InputKind kind) {
    switch (kind) {
    case InputKind::ComboBox:
        return ControlKind::ComboBox;
    case InputKind::Memo:
        return ControlKind::Memo;
    case InputKind::DatePicker:
        return ControlKind::DatePicker;
    case InputKind::EditBox:
        break;
    }
    return ControlKind::EditBox;
}

QString notXmlNameMessage(const QString& what, const QString& name) {
    return QStringLiteral("%1 \"%2\" is not an XML name, so it cannot name a control").arg(what, name);
}

// Blanks, tabs and line breaks of a documentation text become single blanks.
QString collapsedCaption(const QString& text) {
    return text.simplified();
}

QString leftOutMessage(const QString& schemaFile, const QStringList& reasons) {
    return QStringLiteral("These request types of the schema file %1 cannot be shown and are left out; "
                          "every other request type has its tab:\n\n%2")
        .arg(schemaFile, reasons.join(QStringLiteral("\n\n")));
}

// The tab is the parent of each control from the start and therefore deletes it, also when a later
// field fails and the unfinished page is dropped. Controls get a size here but no position, and a
// combo box is still empty: the caller has to fill it.
QWidget* makeControl(ControlKind kind, const QString& name, QWidget* tab, const schema::Element& field,
                     const QString& tooltip, const ControlMetrics& metrics) {
    QWidget* control = nullptr;
    switch (kind) {
    case ControlKind::Label: {
        auto* label = new QLabel(field.name(), tab);
        label->resize(metrics.labelSize(label->text()));
        control = label;
        break;
    }
    case ControlKind::EditBox: {
        auto* edit = new QLineEdit(tab);
        edit->setMaxLength(std::numeric_limits<int>::max()); // Qt cuts at 32767 otherwise
        edit->resize(EditBoxWidth, metrics.editHeight);
        control = edit;
        break;
    }
    case ControlKind::ComboBox: {
        auto* combo = new QComboBox(tab); // not editable: only listed entries can be chosen
        combo->resize(ComboBoxWidth, metrics.comboHeight);
        control = combo;
        break;
    }
    case ControlKind::DatePicker: {
        auto* date = new ui::DateField(field.isOptional(), tab);
        date->resize(DatePickerWidth,
                     date->hasCheckBox() ? metrics.dateWithTickBoxHeight : metrics.dateHeight);
        control = date;
        break;
    }
    case ControlKind::Memo: {
        auto* memo = new ui::Memo(tab);
        memo->setWordWrap(true);
        memo->setScrollBars(ui::Memo::ScrollBars::AsNeeded);
        memo->resize(MemoWidth, MemoHeight);
        control = memo;
        break;
    }
    }
    control->setObjectName(name);
    if (!tooltip.isEmpty())
        control->setToolTip(tooltip);
    return control;
}

// The assembler relies on this order: in an optional list, index 0 means no value. With the values
// A and B an optional field gets the no-selection entry at 0, A at 1 and B at 2, while a required
// field has A at 0 and starts with it chosen. An empty list has no entry to select, hence -1.
void fillComboBox(QComboBox* combo, const schema::Element& field) {
    QStringList entries;
    if (field.isOptional())
        entries << NoSelectionEntry;
    entries << field.dataType().enumerationValuesInEffect();
    combo->addItems(entries);
    combo->setCurrentIndex(entries.isEmpty() ? -1 : 0);
}

} // namespace

RequestTabBuilder::RequestTabBuilder(QWidget* window, QTabWidget* pcRequest, QAbstractButton* btnRequest)
    : window_(window), pcRequest_(pcRequest), btnRequest_(btnRequest) {
}

QWidget* RequestTabBuilder::createFieldControl(ControlKind kind, const QString& prefix, QWidget* tab,
                                               const schema::Element& requestType,
                                               const schema::Element& field) {
    // Both names are checked before a widget exists, so an error leaves nothing behind on the tab.
    if (!isXmlName(requestType.name()))
        throw Exception(notXmlNameMessage(QStringLiteral("The request type name"), requestType.name()));
    if (!isXmlName(field.name()))
        throw Exception(notXmlNameMessage(QStringLiteral("The field name"), field.name()));
    const QString name = fieldControlName(prefix, requestType.name(), field.name());
    // Measured anew at each call, which suits single controls; the generation of whole tabs passes
    // one measurement to all of them.
    QWidget* control = makeControl(kind, name, tab, field, schema::elementDocumentation(field),
                                   ControlMetrics::measure(tab));
    if (auto* combo = qobject_cast<QComboBox*>(control))
        fillComboBox(combo, field);
    return control;
}

void RequestTabBuilder::buildRequestTabs(const QString& schemaFile,
                                         std::shared_ptr<const schema::Schema>& requestSchema) {
    // Caption and button change ahead of the load. When the load throws, the caption already names
    // the new file and the button stays disabled.
    window_->setWindowTitle(WindowCaptionPrefix + QFileInfo(schemaFile).fileName());
    btnRequest_->setEnabled(false);
    QStringList leftOut;
    {
        // The surrounding block ends this guard before the error message opens.
        const ShowWhenDone showWhenDone(pcRequest_);

        // Goes from the last page down to index 1, so no index shifts: four pages lose 3, 2 and 1.
        // removeTab only detaches a page and does not delete it, so the unique_ptr takes it over
        // and deletes it with its controls at the end of each pass.
        while (pcRequest_->count() > 1) {
            const int last = pcRequest_->count() - 1;
            std::unique_ptr<QWidget> page(pcRequest_->widget(last));
            pcRequest_->removeTab(last);
        }

        requestSchema = schema::Schema::load(schemaFile);
        btnRequest_->setEnabled(true);

        const schema::Element envelope = requestSchema->envelopeElement();
        const ControlMetrics metrics = ControlMetrics::measure(pcRequest_);
        // The free-text page keeps its name: a request type "Custom" would share its settings section.
        QSet<QString> tabNames;
        if (QWidget* freeText = pcRequest_->widget(0))
            tabNames.insert(freeText->objectName().toLower());
        // A request type that cannot be shown costs only its own tab.
        for (const schema::Element& requestType : envelope.childElements()) {
            // Only Exception is caught per request type; anything else ends the whole generation.
            try {
                buildRequestTab(requestType, tabNames, metrics);
            } catch (const Exception& e) {
                leftOut << QStringLiteral("\"%1\": %2").arg(requestType.name(), e.message());
            }
        }

        // Starts at 1 because page 0 is the free-text page. The page control is still hidden here,
        // so the layout does not flicker.
        for (int i = 1; i < pcRequest_->count(); ++i)
            layoutRequestTab(pcRequest_->widget(i));
    }
    // Told once for all of them, with the tabs in view; the settings load goes on.
    if (!leftOut.isEmpty())
        Prompter::current().showError(leftOutMessage(schemaFile, leftOut));
}

void RequestTabBuilder::buildRequestTab(const schema::Element& requestType, QSet<QString>& tabNames,
                                        const ControlMetrics& metrics) {
    const QString typeName = requestType.name();
    const QString tabName = requestTabName(typeName);
    if (!isXmlName(typeName))
        throw Exception(notXmlNameMessage(QStringLiteral("The request type name"), typeName));
    // The request type that comes first in the schema keeps the tab name; a later one whose name
    // differs at most in case is left out.
    if (tabNames.contains(tabName.toLower()))
        throw Exception(
            QStringLiteral("its tab name \"%1\" is taken by another tab (names are compared without regard "
                           "to case, so their controls and settings could not be told apart)")
                .arg(tabName));
    const QString documentation = collapsedCaption(schema::elementDocumentation(requestType));
    const QString caption = documentation.isEmpty() ? typeName : documentation;

    // The page is filled before it joins the page control, which spares a relayout per control. It
    // joins only when every field could be made.
    auto page = std::make_unique<RequestTabPage>();
    // The assembler compares this name with the request types of the schema to find the one to
    // send.
    page->setObjectName(tabName);
    if (QWidget* first = pcRequest_->widget(0))
        page->resize(first->size());
    QWidget* tab = page.get();

    QSet<QString> fieldNames;
    for (const schema::Element& field : requestType.childElements()) {
        const QString fieldName = field.name();
        if (!isXmlName(fieldName))
            throw Exception(notXmlNameMessage(QStringLiteral("The name of the field"), fieldName));
        const QString labelName = fieldControlName(LabelPrefix, typeName, fieldName);
        // Prefix and type name are the same for all fields of a tab, so comparing label names
        // amounts to comparing field names: "Id" and "ID" clash. The assembler's lower-case lookup
        // could hold only one of the two.
        if (fieldNames.contains(labelName.toLower()))
            throw Exception(QStringLiteral("it has two fields named \"%1\" (names are compared without "
                                           "regard to case, so their controls could not be told apart)")
                                .arg(fieldName));
        const ControlKind kind = controlKindOf(inputKindOf(field));
        const QString tooltip = schema::elementDocumentation(field);
        fieldNames.insert(labelName.toLower());

        // The cast holds because ControlKind::Label makes a QLabel in makeControl.
        auto* label =
            static_cast<QLabel*>(makeControl(ControlKind::Label, labelName, tab, field, tooltip, metrics));
        // The assembler looks the input up by this name and expects the class that inputKindOf
        // implies, so a change to either must be made on both sides.
        QWidget* input = makeControl(kind, fieldControlName(InputPrefix, typeName, fieldName), tab, field,
                                     tooltip, metrics);
        if (auto* combo = qobject_cast<QComboBox*>(input))
            fillComboBox(combo, field);
        // Assistive technology reads the field by its label, and its documentation as the description.
        label->setBuddy(input);
        input->setAccessibleName(fieldName);
        input->setAccessibleDescription(collapsedCaption(tooltip));
    }

    // Reserved only after every field has succeeded, so a request type that was left out does not
    // block its tab name for a later one.
    tabNames.insert(tabName.toLower());
    // A long caption is cut to a width that keeps other tabs in sight; the tooltip shows it whole.
    const QString shown =
        pcRequest_->tabBar()->fontMetrics().elidedText(caption, Qt::ElideRight, MaxCaptionWidth);
    // release hands the page over, since addTab makes the page control its owner.
    const int index = pcRequest_->addTab(page.release(), shown);
    if (shown != caption)
        pcRequest_->setTabToolTip(index, caption);
}

} // namespace qev::editor
