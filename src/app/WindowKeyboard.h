// The main window by keyboard alone: its shortcuts, the move between its request and answer areas, and
// the tab order of its request pages.
#pragma once

#include <QKeySequence>
#include <QObject>

class QWidget;

namespace qev::ui {
class PageControl;
}

namespace qev::app {

struct WindowView;

// Ctrl+Return sends, Ctrl+O and Ctrl+S open and save the free text, Ctrl+F finds in the text view that
// has the focus or is shown in the answer area, F6 moves between the request area and the answer area,
// Ctrl+Tab and Ctrl+Shift+Tab go to the next and previous page of the area that has the focus (the
// answer area when neither has). Esc, which gives up a call, belongs to the call in progress. Each
// shortcut presses the control a mouse would, so that it does exactly what a click does.
class WindowKeyboard : public QObject {
    Q_OBJECT
public:
    // A child of the window, which it serves as long as the window lives.
    WindowKeyboard(QWidget& window, WindowView& view);

    // Puts the focus on the first control of an area that takes it by Tab; false when none does.
    static bool focusFirstIn(QWidget* area);

private:
    void add(const QKeySequence& keys, void (WindowKeyboard::*action)());
    void send();
    void openFreeText();
    void saveFreeText();
    void find();
    void switchArea();
    void nextPage();
    void previousPage();
    void turnPage(int step);
    // The request or answer area that holds the focus; the answer area when neither does.
    ui::PageControl* focusedArea() const;
    void orderFreeTextPage();
    void orderRequestPage();

    QWidget& window_;
    WindowView& view_;
};

} // namespace qev::app
