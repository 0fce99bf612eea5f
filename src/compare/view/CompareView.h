// Two response documents side by side with their differences as XML: both laid out alike and aligned
// line for line, every difference marked on both sides and in their scroll bars, the sides scrolling
// together; choosing a difference (in the list, or with Next and Previous, F8 and Shift+F8) brings
// both sides to it and selects it.
#pragma once

#include "compare/XmlComparison.h"
#include "platform/work/BackgroundWork.h"

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <memory>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qev::ui {
class LargeTextView;
class TextMarks;
} // namespace qev::ui

namespace qev::compare {

class ScrollBarMarks;

class CompareView : public QWidget {
    Q_OBJECT
public:
    struct Document {
        QString title; // such as the call's time, shown above its text
        QByteArray bytes;
    };

    explicit CompareView(QWidget* parent = nullptr);
    // A window of its own, gone when closed, that compares the two documents; its owner shows it.
    static CompareView* makeWindow(const QString& title, Document first, Document second,
                                   compare::CompareOptions options = {});
    // Gives up a comparison under way.
    ~CompareView() override;

    // Compares, lays out and aligns on a thread of its own; a comparison still under way is given up.
    // The documents and the list show once it is done (compared()).
    void compare(Document first, Document second, compare::CompareOptions options = {});
    bool comparing() const { return comparing_; }

    // The difference chosen, from 0; -1 for none.
    int currentDifference() const;
    void nextDifference();
    void previousDifference();

signals:
    void compared();

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Outcome; // made on the comparison's thread
    void present(const std::shared_ptr<Outcome>& outcome);
    void select(QTreeWidgetItem* item);
    void choose(int row);
    void followScroll(ui::LargeTextView* from);
    void applyColours();
    void showCounter();
    void stop();

    QLabel* status_;
    QLabel* counter_;
    QPushButton* previous_;
    QPushButton* next_;
    QTreeWidget* list_;
    QLabel* firstTitle_;
    QLabel* secondTitle_;
    ui::LargeTextView* firstText_;
    ui::LargeTextView* secondText_;
    ScrollBarMarks* firstMarkers_;
    ScrollBarMarks* secondMarkers_;
    std::shared_ptr<Outcome> shown_;
    std::shared_ptr<ui::TextMarks> firstMarks_;
    std::shared_ptr<ui::TextMarks> secondMarks_;
    bool comparing_ = false;
    bool following_ = false; // one side is being scrolled to the other
    // Last: a newer comparison supersedes the one under way; the view's end stops it and waits.
    work::BackgroundWork work_{this};
};

} // namespace qev::compare
