// The "Variables" page: the values in force with where each comes from (secrets shown "••••"), values
// set for this session, and a value taken from the last answer by an XPath.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace qev::variablesview {

struct ShownValue {
    QString name;
    QString value; // masked when secret
    QString from;  // "demo.env", "this session", "answer"
};

class VariablesPage : public QWidget {
    Q_OBJECT
public:
    explicit VariablesPage(QWidget* parent = nullptr);

    void showValues(const QList<ShownValue>& values);
    // What the last "Take from answer" found, or why it found nothing.
    void showTaken(const QString& text);

signals:
    void setRequested(const QString& name, const QString& value);
    void removeRequested(const QString& name);
    void takeRequested(const QString& name, const QString& xpath);

private:
    QString nameGiven() const;

    QTableWidget* table_;
    QLineEdit* name_;
    QLineEdit* value_;
    QPushButton* set_;
    QPushButton* remove_;
    QLineEdit* xpath_;
    QPushButton* take_;
    QLabel* taken_;
};

} // namespace qev::variablesview
