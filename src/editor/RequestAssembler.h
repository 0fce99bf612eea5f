// Assembles the request document from the input controls of the active request tab.
#pragma once

#include "platform/schema/SchemaModel.h"
#include "platform/xml/XmlDocument.h"

#include <QString>
#include <QStringList>

class QAbstractButton;
class QTabWidget;

namespace qev::ui {
class Memo;
}

namespace qev::editor {

// The values a memo field gives the request: its lines as typed, each without spaces and control
// characters at either end, blank ones left out.
QStringList memoValues(const ui::Memo& memo);

class RequestAssembler {
public:
    // The request page control, the free-text memo that receives the indented copy, and the check
    // box that asks for that copy.
    RequestAssembler(QTabWidget* pcRequest, ui::Memo* mCustom, QAbstractButton* cbCopyRequest);

    // The request document of the active tab, assembled in xdRequest (emptied first) from the request
    // schema and serialised; empty when no request type belongs to the active tab. With
    // cbCopyRequest ticked the indented document also replaces the text of mCustom. Raises an error
    // when a field has no input control of its kind on the tab.
    QString buildRequestText(const schema::Schema* requestSchema, xml::XmlDocument& xdRequest) const;

private:
    QTabWidget* pcRequest_;
    ui::Memo* mCustom_;
    QAbstractButton* cbCopyRequest_;
};

} // namespace qev::editor
