// The search bar under a LargeTextView (Ctrl+F): what to find, which way, and whether case counts.
#pragma once

#include "platform/ui/TextSearch.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace qev::ui {

// The search bar of a LargeTextView: a text field, "Previous", "Next", "Match case" and a close button.
class TextFindBar : public QWidget {
    Q_OBJECT
public:
    explicit TextFindBar(QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    bool matchCase() const;
    void setStatus(const QString& status);
    QString status() const;

signals:
    void findRequested(SearchDirection direction);
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* field_;
    QCheckBox* matchCase_;
    QLabel* status_;
};

} // namespace qev::ui
