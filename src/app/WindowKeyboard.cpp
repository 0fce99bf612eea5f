#include "app/WindowKeyboard.h"

#include "app/WindowView.h"
#include "platform/ui/LargeTextView.h"
#include "platform/ui/Memo.h"
#include "platform/ui/PageControl.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>

#include <algorithm>
#include <utility>
#include <vector>

namespace qev::app {
namespace {

bool takesTabFocus(const QWidget* w) {
    return (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled();
}

void clickIfEnabled(QAbstractButton* button) {
    if (button->isEnabled())
        button->click();
}

} // namespace

WindowKeyboard::WindowKeyboard(QWidget& window, WindowView& view)
    : QObject(&window), window_(window), view_(view) {
    add(QKeySequence(Qt::CTRL | Qt::Key_Return), &WindowKeyboard::send);
    add(QKeySequence(Qt::CTRL | Qt::Key_Enter), &WindowKeyboard::send);
    add(QKeySequence(Qt::CTRL | Qt::Key_O), &WindowKeyboard::openFreeText);
    add(QKeySequence(Qt::CTRL | Qt::Key_S), &WindowKeyboard::saveFreeText);
    add(QKeySequence(Qt::CTRL | Qt::Key_F), &WindowKeyboard::find);
    add(QKeySequence(Qt::Key_F6), &WindowKeyboard::switchArea);
    add(QKeySequence(Qt::CTRL | Qt::Key_Tab), &WindowKeyboard::nextPage);
    // Shift+Tab arrives as Backtab with Shift held, or as Tab with Shift on some keyboards.
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), &WindowKeyboard::previousPage);
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), &WindowKeyboard::previousPage);
    orderFreeTextPage();
    connect(view_.pcRequest, &QTabWidget::currentChanged, this, &WindowKeyboard::orderRequestPage);
}

void WindowKeyboard::add(const QKeySequence& keys, void (WindowKeyboard::*action)()) {
    auto* shortcut = new QShortcut(keys, &window_);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, action);
}

void WindowKeyboard::orderFreeTextPage() {
    // The top bar keeps the order it was made in; after its last box the request pages' tabs, then
    // "Poljubno" from its top row down: "Open", "Save", the text.
    QWidget::setTabOrder(view_.cbSSL, view_.pcRequest);
    QWidget::setTabOrder(view_.pcRequest, view_.btnOpenRequest);
    QWidget::setTabOrder(view_.btnOpenRequest, view_.btnSave);
    QWidget::setTabOrder(view_.btnSave, view_.mCustom);
}

void WindowKeyboard::orderRequestPage() {
    // A generated page's controls join the window after everything made before them, the answer area
    // included: the page shown gets its controls right after the request pages' tabs, in the order the
    // page holds its fields (a field's own editors made later stay with it).
    QWidget* page = view_.pcRequest->activePage();
    if (!page || page == view_.tsCustom)
        return;
    const QObjectList& fields = page->children();
    // Each control with its field's place on the page and its own place in the focus chain.
    std::vector<std::pair<std::pair<qsizetype, qsizetype>, QWidget*>> controls;
    qsizetype step = 0;
    for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain(), ++step) {
        if (!page->isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        // The outermost control only: one inside another (a spin box's editor) goes with it.
        QObject* field = w;
        bool inner = false;
        for (QWidget* up = w->parentWidget(); up && up != page; up = up->parentWidget()) {
            inner = inner || (up->focusPolicy() & Qt::TabFocus);
            field = up;
        }
        if (!inner)
            controls.push_back({{fields.indexOf(field), step}, w});
    }
    std::stable_sort(controls.begin(), controls.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QWidget* previous = view_.pcRequest->tabBar();
    for (const auto& [order, w] : controls) {
        QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

void WindowKeyboard::send() {
    clickIfEnabled(view_.btnRequest);
}

void WindowKeyboard::openFreeText() {
    // "Open" is on "Poljubno", which the file it opens fills: that page is shown first.
    if (!view_.btnOpenRequest->isEnabled())
        return;
    view_.pcRequest->setCurrentWidget(view_.tsCustom);
    view_.btnOpenRequest->click();
}

void WindowKeyboard::saveFreeText() {
    if (!view_.btnSave->isEnabled())
        return;
    view_.pcRequest->setCurrentWidget(view_.tsCustom);
    view_.btnSave->click();
}

void WindowKeyboard::find() {
    ui::LargeTextView* view = nullptr;
    for (QWidget* w = QApplication::focusWidget(); w && !view; w = w->parentWidget())
        view = qobject_cast<ui::LargeTextView*>(w);
    if (!view && view_.pcResponse->activePage())
        view = view_.pcResponse->activePage()->findChild<ui::LargeTextView*>();
    if (view && view->isVisible())
        view->showFindBar();
}

ui::PageControl* WindowKeyboard::focusedArea() const {
    QWidget* focus = QApplication::focusWidget();
    if (focus && view_.pcRequest->isAncestorOf(focus))
        return view_.pcRequest;
    return view_.pcResponse;
}

bool WindowKeyboard::focusFirstIn(QWidget* area) {
    if (!area)
        return false;
    // The focus chain is the tab order: the first of the area's own controls in it.
    for (QWidget* w = area->nextInFocusChain(); w && w != area; w = w->nextInFocusChain())
        if (area->isAncestorOf(w) && takesTabFocus(w)) {
            w->setFocus(Qt::TabFocusReason);
            return true;
        }
    return false;
}

void WindowKeyboard::switchArea() {
    QWidget* focus = QApplication::focusWidget();
    const bool inRequest = focus && view_.pcRequest->isAncestorOf(focus);
    ui::PageControl* target = inRequest ? view_.pcResponse : view_.pcRequest;
    if (!focusFirstIn(target->activePage()))
        target->tabBar()->setFocus(Qt::TabFocusReason);
}

void WindowKeyboard::nextPage() {
    turnPage(1);
}

void WindowKeyboard::previousPage() {
    turnPage(-1);
}

void WindowKeyboard::turnPage(int step) {
    ui::PageControl* area = focusedArea();
    const int count = area->count();
    if (count == 0)
        return;
    // With no page active, the first step goes to the first page (or back to the last).
    int index = area->activePageIndex() < 0 ? (step > 0 ? count - 1 : 0) : area->activePageIndex();
    for (int i = 0; i < count; ++i) {
        index = (index + step + count) % count;
        if (area->isTabEnabled(index) && area->isTabVisible(index))
            break;
    }
    area->setActivePageIndex(index);
    // The page's tab takes the focus, so that a screen reader names the page now shown.
    area->tabBar()->setFocus(Qt::TabFocusReason);
}

} // namespace qev::app
