// Two response documents side by side with their differences as XML; choosing a difference selects
// it in both documents.
#pragma once

#include "compare/XmlComparison.h"
#include "platform/work/BackgroundWork.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace qev::ui {
class LargeTextView;
}

namespace qev::compare {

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

    // Compares on a thread of its own; a comparison still under way is given up. The documents and
    // the list show once it is done (compared()).
    void compare(Document first, Document second, compare::CompareOptions options = {});
    bool comparing() const { return comparing_; }

signals:
    void compared();

private:
    struct Outcome; // made on the comparison's thread
    void present(const Outcome& outcome);
    void select(QTreeWidgetItem* item);
    void stop();

    QLabel* status_;
    QTreeWidget* list_;
    QLabel* firstTitle_;
    QLabel* secondTitle_;
    ui::LargeTextView* firstText_;
    ui::LargeTextView* secondText_;
    bool comparing_ = false;
    // Last: a newer comparison supersedes the one under way; the view's end stops it and waits.
    work::BackgroundWork work_{this};
};

} // namespace qev::compare
