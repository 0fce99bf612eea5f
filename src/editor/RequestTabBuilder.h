// Builds one request tab per request type of the request schema, with a label and an input control
// per field.
#pragma once

#include "platform/schema/SchemaModel.h"

#include <QSet>
#include <QString>
#include <memory>

class QAbstractButton;
class QTabWidget;
class QWidget;

namespace qev::editor {

struct ControlMetrics;

enum class ControlKind { Label, EditBox, ComboBox, DatePicker, Memo };

inline const QString NoSelectionEntry = QStringLiteral("( no selection )");
inline const QString WindowCaptionPrefix = QStringLiteral("QEV Dazive Tester --> ");

class RequestTabBuilder {
public:
    // The window whose caption names the schema, the request page control (page 0 is the free-text
    // tab and stays), and the send button, disabled until a schema has loaded.
    RequestTabBuilder(QWidget* window, QTabWidget* pcRequest, QAbstractButton* btnRequest);

    // Rebuilds the request tabs from the schema file. A schema that loads replaces requestSchema,
    // also when a later step fails; a schema that does not load leaves it as it was. A schema that
    // does not load or has no envelope element raises its failure after the request page control is
    // visible again. A request type that cannot be shown (a name that is not an XML name or repeats,
    // a broken field or documentation) is left out, and one error message lists every type left out
    // and why; the other tabs are built and laid out, and nothing is raised.
    void buildRequestTabs(const QString& schemaFile, std::shared_ptr<const schema::Schema>& requestSchema);

    // Creates the label or input control of a field on the tab, named prefix + T + "_" + F, with the
    // field's documentation as tooltip. The control starts empty (a date field with its tick box
    // when the field is optional); a request type or field name that is not an XML name raises an
    // error and creates nothing.
    static QWidget* createFieldControl(ControlKind kind, const QString& prefix, QWidget* tab,
                                       const schema::Element& requestType, const schema::Element& field);

private:
    void buildRequestTab(const schema::Element& requestType, QSet<QString>& tabNames,
                         const ControlMetrics& metrics);

    QWidget* window_;
    QTabWidget* pcRequest_;
    QAbstractButton* btnRequest_;
};

} // namespace qev::editor
