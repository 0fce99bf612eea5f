/*
 * Adds a state without an active page to QTabWidget, which by itself keeps a tab current while it
 * has one. A flag holds that state and an opaque child widget hides the page beneath; setNoPage()
 * changes both together, and the getters consult the flag first.
 */
#include "platform/ui/PageControl.h"

#include <QStackedWidget>
#include <QTabBar>

namespace qev::ui {

PageControl::PageControl(QWidget* parent) : QTabWidget(parent), blank_(new QWidget(this)) {
    blank_->setObjectName(QStringLiteral("qev_no_page"));
    blank_->setAutoFillBackground(true);
    blank_->hide();
    // Any choice of a tab by the tester, the highlighted one included, makes a page active again.
    connect(tabBar(), &QTabBar::tabBarClicked, this, [this](int index) {
        if (index >= 0)
            setNoPage(false);
    });
    connect(this, &QTabWidget::currentChanged, this, [this] { setNoPage(false); });
}

int PageControl::activePageIndex() const {
    return noPage_ ? -1 : currentIndex();
}

QWidget* PageControl::activePage() const {
    return noPage_ ? nullptr : currentWidget();
}

void PageControl::setActivePageIndex(int index) {
    if (index < 0 || index >= count()) {
        setNoPage(true);
        return;
    }
    // setCurrentIndex() signals nothing when the index is already current, so the flag has to be
    // cleared here as well.
    setCurrentIndex(index);
    setNoPage(false);
}

void PageControl::setNoPage(bool none) {
    noPage_ = none;
    if (none) {
        if (auto* stack = findChild<QStackedWidget*>())
            blank_->setGeometry(stack->geometry());
        blank_->raise();
        blank_->show();
    } else {
        blank_->hide();
    }
}

void PageControl::resizeEvent(QResizeEvent* event) {
    QTabWidget::resizeEvent(event);
    // Running it again fits the cover to the resized page area.
    if (noPage_)
        setNoPage(true);
}

void PageControl::tabRemoved(int index) {
    QTabWidget::tabRemoved(index);
    if (count() == 0)
        setNoPage(true);
}

} // namespace qev::ui
