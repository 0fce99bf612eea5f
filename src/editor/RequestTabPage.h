// A generated request tab: owns its labels and input controls and lays them out on every resize.
#pragma once

#include <QWidget>

namespace qev::editor {

class RequestTabPage : public QWidget {
    Q_OBJECT
public:
    explicit RequestTabPage(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace qev::editor
