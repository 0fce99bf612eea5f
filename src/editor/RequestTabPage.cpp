/*
 * Passes the page's content widgets and the visible height to layoutFields and returns its result.
 */
#include "editor/RequestTabPage.h"

#include "editor/FieldLayout.h"

namespace qev::editor {

RequestTabPage::RequestTabPage(QWidget* parent) : HorizontalScrollPage(parent) {
}

int RequestTabPage::layOutContent(int visibleHeight) {
    return layoutFields(contentWidgets(), visibleHeight);
}

} // namespace qev::editor
