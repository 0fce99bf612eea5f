// Places the labels and input controls of one request tab in columns.
#pragma once

class QWidget;

namespace qev::editor {

// Moves (never resizes) the tab's child widgets, taken in creation order as label, input control,
// label, input control...: each label with its control below it, fields one under the other, and a
// new column whenever an input control would come closer than the margin to the tab's bottom edge.
void layoutRequestTab(QWidget* tab);

} // namespace qev::editor
