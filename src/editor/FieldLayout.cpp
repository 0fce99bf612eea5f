#include "editor/FieldLayout.h"

#include <QLabel>
#include <QWidget>
#include <algorithm>

namespace qev::editor {
namespace {
constexpr int Margin = 10;
constexpr int GapAboveLabel = 10;
constexpr int GapAboveInput = 2;
} // namespace

void layoutRequestTab(QWidget* tab) {
    const int tabHeight = tab->height();
    int widest = 0;
    QWidget* previous = nullptr;
    int index = 0;
    // children() keeps creation order, which is the order the controls were generated in.
    for (QObject* child : tab->children()) {
        auto* control = qobject_cast<QWidget*>(child);
        if (!control)
            continue;
        const bool isLabel = qobject_cast<QLabel*>(control) != nullptr;
        const int gap = isLabel ? GapAboveLabel : GapAboveInput;
        int left = Margin;
        int top = Margin;
        if (previous) {
            top = previous->y() + previous->height() + gap;
            left = previous->x();
        }
        // Only an input control breaks the column, and it takes its label along; the first field
        // (input index 1) never does.
        if (!isLabel && previous && index > 1 && top + control->height() + Margin > tabHeight) {
            previous->move(previous->x() + widest + Margin, Margin);
            top = previous->y() + previous->height() + gap;
            left = previous->x();
        }
        control->move(left, top);
        widest = std::max(widest, control->width());
        previous = control;
        ++index;
    }
}

} // namespace qev::editor
