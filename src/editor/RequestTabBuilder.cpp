#include "editor/RequestTabBuilder.h"

#include "editor/ControlNames.h"
#include "editor/FieldLayout.h"
#include "editor/InputKind.h"
#include "editor/RequestTabPage.h"
#include "platform/schema/ElementDocumentation.h"
#include "platform/ui/DateField.h"
#include "platform/ui/Memo.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

namespace qev::editor {

// Sizes shared by every control of a kind, measured once per generation in the page control's font:
// asking each of thousands of controls would polish them all long before they are shown.
struct ControlMetrics {
    QFontMetrics labelFont;
    int editHeight;
    int comboHeight;
    int dateHeight;
    int dateWithTickBoxHeight;

    static ControlMetrics measure(QWidget* parent) {
        QLabel label(parent);
        label.ensurePolished();
        return {label.fontMetrics(), QLineEdit(parent).sizeHint().height(),
                QComboBox(parent).sizeHint().height(), ui::DateField(false, parent).sizeHint().height(),
                ui::DateField(true, parent).sizeHint().height()};
    }

    QSize labelSize(const QString& caption) const {
        return labelFont
            .boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs, caption)
            .size();
    }
};

namespace {

constexpr int EditBoxWidth = 121;
constexpr int ComboBoxWidth = 145;
constexpr int DatePickerWidth = 186;
constexpr int MemoWidth = 185;
constexpr int MemoHeight = 89;

// Shown again whatever the generation ends with.
class ShowWhenDone {
public:
    explicit ShowWhenDone(QWidget* widget) : widget_(widget) { widget_->hide(); }
    ~ShowWhenDone() { widget_->show(); }
    ShowWhenDone(const ShowWhenDone&) = delete;
    ShowWhenDone& operator=(const ShowWhenDone&) = delete;

private:
    QWidget* widget_;
};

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

QString notIdentifierMessage(const schema::Element& where, const QString& what, const QString& name) {
    return QStringLiteral(
               "The schema file %1 cannot be shown: %2 gives the control name \"%3\", which is not "
               "an identifier (only ASCII letters, digits and underscores are allowed)")
        .arg(where.fileName(), what, name);
}

QString repeatedMessage(const schema::Element& where, const QString& what) {
    return QStringLiteral(
               "The schema file %1 cannot be shown: %2 (names are compared without regard to case, "
               "so their controls could not be told apart)")
        .arg(where.fileName(), what);
}

QString fieldDescription(const QString& requestType, const QString& field) {
    return QStringLiteral("the field \"%1\" of the request type \"%2\"").arg(field, requestType);
}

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

void fillComboBox(QComboBox* combo, const schema::Element& field) {
    QStringList entries;
    if (field.isOptional())
        entries << NoSelectionEntry;
    entries << field.enumerationValues();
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
    const QString name = fieldControlName(prefix, requestType.name(), field.name());
    if (!isIdentifier(name))
        throw Exception(
            notIdentifierMessage(field, fieldDescription(requestType.name(), field.name()), name));
    QWidget* control = makeControl(kind, name, tab, field, schema::elementDocumentation(field),
                                   ControlMetrics::measure(tab));
    if (auto* combo = qobject_cast<QComboBox*>(control))
        fillComboBox(combo, field);
    return control;
}

void RequestTabBuilder::buildRequestTabs(const QString& schemaFile,
                                         std::shared_ptr<const schema::Schema>& requestSchema) {
    window_->setWindowTitle(WindowCaptionPrefix + QFileInfo(schemaFile).fileName());
    btnRequest_->setEnabled(false);
    const ShowWhenDone showWhenDone(pcRequest_);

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
    for (const schema::Element& requestType : envelope.childElements())
        buildRequestTab(requestType, tabNames, metrics);

    for (int i = 1; i < pcRequest_->count(); ++i)
        layoutRequestTab(pcRequest_->widget(i));
}

void RequestTabBuilder::buildRequestTab(const schema::Element& requestType, QSet<QString>& tabNames,
                                        const ControlMetrics& metrics) {
    const QString typeName = requestType.name();
    const QString tabName = requestTabName(typeName);
    if (!isIdentifier(tabName))
        throw Exception(notIdentifierMessage(
            requestType, QStringLiteral("the request type \"%1\"").arg(typeName), tabName));
    if (tabNames.contains(tabName.toLower()))
        throw Exception(repeatedMessage(
            requestType,
            QStringLiteral("the request type \"%1\" gives the tab name \"%2\", which another tab already has")
                .arg(typeName, tabName)));
    QString caption = schema::elementDocumentation(requestType);
    if (caption.isEmpty())
        caption = typeName;
    tabNames.insert(tabName.toLower());

    // The page is filled before it joins the page control, which spares a relayout per control.
    auto page = std::make_unique<RequestTabPage>();
    page->setObjectName(tabName);
    if (QWidget* first = pcRequest_->widget(0))
        page->resize(first->size());
    QWidget* tab = page.get();
    const auto addPage = [&] {
        pcRequest_->addTab(page.release(), caption);
    };

    try {
        QSet<QString> fieldNames;
        for (const schema::Element& field : requestType.childElements()) {
            const QString fieldName = field.name();
            const QString labelName = fieldControlName(LabelPrefix, typeName, fieldName);
            if (!isIdentifier(labelName))
                throw Exception(
                    notIdentifierMessage(field, fieldDescription(typeName, fieldName), labelName));
            if (fieldNames.contains(labelName.toLower()))
                throw Exception(repeatedMessage(
                    field, QStringLiteral("the request type \"%1\" has two fields named \"%2\"")
                               .arg(typeName, fieldName)));
            // Everything that can fail is asked before the field's first control exists, so a failing
            // field leaves nothing of itself on the tab.
            const ControlKind kind = controlKindOf(inputKindOf(field));
            const QString tooltip = schema::elementDocumentation(field);
            fieldNames.insert(labelName.toLower());

            makeControl(ControlKind::Label, labelName, tab, field, tooltip, metrics);
            QWidget* input = makeControl(kind, fieldControlName(InputPrefix, typeName, fieldName), tab, field,
                                         tooltip, metrics);
            if (auto* combo = qobject_cast<QComboBox*>(input))
                fillComboBox(combo, field);
        }
    } catch (...) {
        addPage();
        throw;
    }
    addPage();
}

} // namespace qev::editor
