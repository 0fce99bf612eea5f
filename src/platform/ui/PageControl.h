// A tab widget that can also have no active page, as the platform's page control can: the page
// area then stays empty and activePageIndex() is -1.
#pragma once

#include <QTabWidget>

namespace qev::ui {

class PageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit PageControl(QWidget* parent = nullptr);

    // The active page's index, -1 when no page is active. Use these rather than currentIndex(),
    // which always names a tab while there is one.
    int activePageIndex() const;
    // An index outside the pages leaves no page active.
    void setActivePageIndex(int index);
    QWidget* activePage() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void tabRemoved(int index) override;

private:
    void setNoPage(bool none);

    QWidget* blank_; // covers the page area while no page is active
    bool noPage_ = false;
};

} // namespace qev::ui
