// A two-pane splitter whose drag keeps each pane at least a given size, without making that size a
// minimum of the panes themselves (the window may still be made smaller than both).
#pragma once

#include <QSplitter>

namespace qev::ui {

class Splitter : public QSplitter {
    Q_OBJECT
public:
    explicit Splitter(Qt::Orientation orientation, QWidget* parent = nullptr);

    int minPaneSize() const { return minPaneSize_; }
    void setMinPaneSize(int size) { minPaneSize_ = size; }

    // Where a drag of the first handle to pos may put it.
    int allowedPosition(int pos) const;

protected:
    QSplitterHandle* createHandle() override;

private:
    int minPaneSize_ = 0;
};

} // namespace qev::ui
