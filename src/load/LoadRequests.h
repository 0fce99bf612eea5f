// What a load run sends: a request file, or the cases of a suite read once before the run, each with
// its weight, its data rows and, for --check, its expected document and checks. A suite's own case is
// a unit of one call; a flow is a unit of its cases in order, sharing the values they take.
#pragma once

#include "checks/CallChecks.h"
#include "compare/IgnoredPaths.h"
#include "suite/CaseChecks.h"
#include "variables/PlaceholderText.h"
#include "variables/VariableLayer.h"
#include "variables/VariableSources.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

namespace qev::load {

// The most data rows a load run holds for its units, taken in turn (also in the README).
inline constexpr qint64 kMaxLoadRows = 100'000;

struct LoadStep {
    QString name; // the case's name; the request file's name without ".xml" for a file
    QString requestPath;
    variables::PlaceholderText request;
    // --check: the expected document (its placeholders resolved per call when it has any) and checks.
    bool checked = false;
    QByteArray expected;
    QString expectedPath;
    bool expectedHasPlaceholders = false;
    compare::IgnoredPaths ignored;
    checks::CallChecks checks;
    std::vector<suite::TakenValue> taken;
};

struct LoadUnit {
    int weight = 1;
    std::vector<int> steps; // into LoadRequests::steps, in order
    // The data rows the unit's calls take in turn; none: no data file.
    std::vector<std::shared_ptr<const variables::VariableLayer>> rows;
};

struct LoadRequests {
    std::vector<LoadStep> steps;
    std::vector<LoadUnit> units;    // those of weight 0 left out
    std::vector<int> weightedUnits; // each unit index `weight` times, for picking by call number

    // The unit of the call numbered `index` from 0: the units in turn by their weights.
    const LoadUnit& unitFor(std::uint64_t index) const {
        return units[static_cast<std::size_t>(weightedUnits[index % weightedUnits.size()])];
    }
};

// Reads a request file or a suite folder (with the checks files' values resolved against `values`;
// a request's placeholders stay for each call). Throws an Exception (SuiteError, VariableError)
// naming the file and line of what cannot be read; a suite of no case, or whose weights are all 0,
// throws as well.
LoadRequests readLoadRequests(const QString& path, bool check, const QString& schema,
                              const QString& responseSchema, const variables::VariableSources& values);

} // namespace qev::load
