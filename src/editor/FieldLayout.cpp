#include "editor/FieldLayout.h"

#include "platform/ui/HorizontalScrollPage.h"

#include <QLabel>
#include <QWidget>
#include <algorithm>

namespace qev::editor {
namespace {
constexpr int Margin = 10;
constexpr int GapAboveLabel = 10;
constexpr int GapAboveInput = 2;
} // namespace

int layoutFields(const QList<QWidget*>& controls, int height) {
    int widest = 0;
    int right = 0;
    QWidget* previous = nullptr;
    int index = 0;
    for (QWidget* control : controls) {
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
        if (!isLabel && previous && index > 1 && top + control->height() + Margin > height) {
            previous->move(previous->x() + widest + Margin, Margin);
            top = previous->y() + previous->height() + gap;
            left = previous->x();
            right = std::max(right, previous->x() + previous->width());
        }
        control->move(left, top);
        widest = std::max(widest, control->width());
        right = std::max(right, left + control->width());
        previous = control;
        ++index;
    }
    return controls.isEmpty() ? 0 : right + Margin;
}

void layoutRequestTab(QWidget* tab) {
    if (auto* page = qobject_cast<ui::HorizontalScrollPage*>(tab)) {
        page->relayout();
        return;
    }
    // children() keeps creation order, which is the order the controls were generated in.
    QList<QWidget*> controls;
    for (QObject* child : tab->children())
        if (auto* control = qobject_cast<QWidget*>(child))
            controls << control;
    layoutFields(controls, tab->height());
}

} // namespace qev::editor
