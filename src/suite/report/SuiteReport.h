// A finished run as the reports show it.
#pragma once

#include "suite/CaseResult.h"

#include <QDateTime>
#include <QString>
#include <vector>

namespace qev::suite {

struct SuiteReport {
    QString suiteName; // the folder's name
    QString address;   // where the cases were sent
    QDateTime started; // UTC
    RunTotals totals;
    std::vector<CaseResult> results; // by case name
};

} // namespace qev::suite
