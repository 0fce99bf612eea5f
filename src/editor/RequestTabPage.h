// A generated request tab: owns its labels and input controls, lays them out in columns on every
// resize and scrolls sideways to the columns past its right edge.
#pragma once

#include "platform/ui/HorizontalScrollPage.h"

namespace qev::editor {

class RequestTabPage : public ui::HorizontalScrollPage {
    Q_OBJECT
public:
    explicit RequestTabPage(QWidget* parent = nullptr);

protected:
    int layOutContent(int visibleHeight) override;
};

} // namespace qev::editor
