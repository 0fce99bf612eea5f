// The lines of the "Suite" page: a case each, by name, with its verdict, time and first difference
// or error once it has run.
#pragma once

#include "suite/CaseResult.h"
#include "suite/SuiteCase.h"

#include <QAbstractTableModel>
#include <QHash>
#include <optional>
#include <vector>

namespace qev::suiteview {

class SuiteResultsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Verdict, Case, Time, Detail, ColumnCount };

    explicit SuiteResultsModel(QObject* parent = nullptr);

    // The cases of a listing, none run yet.
    void setCases(const std::vector<suite::SuiteCase>& cases);
    // A case's result: its line shows it.
    void setResult(const suite::CaseResult& result);
    // The line's answer has become its expected document.
    void markAccepted(int row);
    // The results go; the cases stay.
    void clearResults();

    const suite::SuiteCase& caseAt(int row) const { return lines_.at(row).testCase; }
    // The result of the line, once its case has run.
    const std::optional<suite::CaseResult>& resultAt(int row) const { return lines_.at(row).result; }
    bool acceptedAt(int row) const { return lines_.at(row).accepted; }
    int rowOf(const QString& name) const { return rows_.value(name, -1); }

    // "PASS", "FAIL", "ERROR", "ACCEPTED"; empty before the case has run.
    QString verdictText(int row) const;
    // The first difference, failed check or error of a case that did not pass.
    QString detailText(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Line {
        suite::SuiteCase testCase;
        std::optional<suite::CaseResult> result;
        bool accepted = false;
    };
    std::vector<Line> lines_;
    QHash<QString, int> rows_;
};

} // namespace qev::suiteview
