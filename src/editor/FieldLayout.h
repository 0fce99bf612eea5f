// Places the labels and input controls of one request tab in columns.
#pragma once

#include <QList>

class QWidget;

namespace qev::editor {

// Moves (never resizes) the controls, taken in creation order as label, input control, label, input
// control...: each label with its control below it, fields one under the other, and a new column
// whenever an input control would come closer than the margin to the given bottom edge. Returns the
// width the controls take, the margin right of the last column included.
int layoutFields(const QList<QWidget*>& controls, int height);

// Lays out a request tab: a scrolling request page against the height it shows, any other widget's
// child widgets against its height.
void layoutRequestTab(QWidget* tab);

} // namespace qev::editor
