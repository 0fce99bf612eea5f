// The "Checks" page: what the last checks of the request and of the answer found, and the option
// that holds back a request that does not match the schema.
#pragma once

#include "checks/ValidationReport.h"

#include <QWidget>

class QCheckBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace qev::checks {

class ChecksPage : public QWidget {
    Q_OBJECT
public:
    static QString holdBackText() {
        return QStringLiteral("Hold back a request that does not match the schema");
    }

    explicit ChecksPage(QWidget* parent = nullptr);

    QCheckBox* holdInvalid() const { return holdInvalid_; }
    // Columns: what was checked (as group rows), line, column, path, message.
    QTreeWidget* list() const { return list_; }

    // Each replaces its own group of rows; an empty title removes the group.
    void showSchemaFailures(const QStringList& failures);
    void showRequest(const QString& title, const ValidationReport& report);
    void showAnswer(const QString& title, const ValidationReport& report);

signals:
    // A problem of the answer was chosen (clicked or selected with the keys).
    void answerProblemChosen(const ValidationProblem& problem);

private:
    QTreeWidgetItem* group(int order, const QString& title);
    void fill(int order, const QString& title, const ValidationReport& report);

    QCheckBox* holdInvalid_;
    QTreeWidget* list_;
};

} // namespace qev::checks
