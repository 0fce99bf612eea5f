// Two response documents side by side, compared as XML: the differences listed by path with the
// value on each side; choosing one shows its place in both documents.
#pragma once

#include "compare/XmlComparison.h"

#include <QByteArray>
#include <QWidget>

class QLabel;
class QTableWidget;

namespace qev::ui {
class LargeTextView;
}

namespace qev::historyview {

class CompareWindow : public QWidget {
    Q_OBJECT
public:
    // Opens a window of its own (closed, it goes); the comparison runs on a thread of its own.
    static CompareWindow* open(QWidget* owner, const QByteArray& first, const QString& firstName,
                               const QByteArray& second, const QString& secondName);

    QLabel* summary() const { return summary_; }
    QTableWidget* differences() const { return differences_; }
    ui::LargeTextView* firstView() const { return firstView_; }
    ui::LargeTextView* secondView() const { return secondView_; }

signals:
    // The comparison has ended and its result is shown.
    void compared();

private:
    CompareWindow(QWidget* owner, const QByteArray& first, const QString& firstName, const QByteArray& second,
                  const QString& secondName);
    void showResult(const compare::ComparisonResult& result, const QString& failure);
    void showDifference(int row);

    QByteArray first_;
    QByteArray second_;
    QLabel* summary_;
    QTableWidget* differences_;
    ui::LargeTextView* firstView_;
    ui::LargeTextView* secondView_;
    std::vector<compare::XmlDifference> shown_;
};

} // namespace qev::historyview
