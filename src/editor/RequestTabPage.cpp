#include "editor/RequestTabPage.h"

#include "editor/FieldLayout.h"

#include <QResizeEvent>

namespace qev::editor {

RequestTabPage::RequestTabPage(QWidget* parent) : QWidget(parent) {
}

void RequestTabPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutRequestTab(this);
}

} // namespace qev::editor
