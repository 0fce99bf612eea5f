/*
 * Reads what a run will send into memory before its first call. readLoadRequests turns a lone file
 * into one step and one unit; for a folder it groups neighbouring cases of the same flow into
 * units, fills a LoadStep per case, attaches data rows through rowsOf and repeats a unit's index
 * by its weight. Units point to steps by index, so the order of requests.steps must not change
 * afterwards.
 */
#include "load/LoadRequests.h"

#include "platform/core/Exception.h"
#include "platform/core/TextEncoding.h"
#include "suite/CaseFiles.h"
#include "suite/SuiteError.h"
#include "suite/SuiteFolder.h"
#include "variables/CsvReader.h"

#include <QFileInfo>
#include <map>

namespace qev::load {
namespace {

variables::PlaceholderText requestOf(const QString& path) {
    const QString text = text::decodeRequestFile(suite::readCaseFile(path)).text;
    return variables::PlaceholderText::parse(text, variables::TextKind::Xml,
                                             variables::TextPlace::file(path));
}

// Each row becomes a layer of its own, from column name to value. The limit is tested inside the
// loop, so an oversized file is refused before all its rows are held in memory.
std::vector<std::shared_ptr<const variables::VariableLayer>> rowsOf(const QString& path) {
    std::vector<std::shared_ptr<const variables::VariableLayer>> rows;
    variables::CsvReader reader(path);
    QStringList fields;
    while (reader.next(fields)) {
        if (reader.rowNumber() > kMaxLoadRows)
            throw Exception(
                QStringLiteral("The data file %1 holds more than %2 rows, more than a load run takes")
                    .arg(path)
                    .arg(kMaxLoadRows));
        auto row = std::make_shared<variables::VariableLayer>(variables::ValueOrigin::DataRow, path);
        for (qsizetype i = 0; i < reader.columns().size(); ++i)
            row->set(reader.columns()[i], fields[i]);
        rows.push_back(std::move(row));
    }
    if (rows.empty())
        throw Exception(QStringLiteral("The data file %1 holds no rows: nothing could be sent").arg(path));
    return rows;
}

} // namespace

LoadRequests readLoadRequests(const QString& path, bool check, const QString& schema,
                              const QString& responseSchema, const variables::VariableSources& values) {
    LoadRequests requests;
    if (!QFileInfo(path).isDir()) {
        LoadStep step;
        step.name = QFileInfo(path).completeBaseName();
        step.requestPath = path;
        step.request = requestOf(path);
        requests.steps.push_back(std::move(step));
        // Weight 1, step 0, no data rows.
        requests.units.push_back({1, {0}, {}});
        requests.weightedUnits = {0};
        return requests;
    }

    const std::vector<suite::SuiteCase> cases = suite::listSuite(path);
    if (cases.empty())
        throw suite::SuiteError(
            QStringLiteral("The suite folder \"%1\" holds no cases (NAME.request.xml, NAME.expected.xml)")
                .arg(path));
    std::map<QString, checks::CallChecks> schemas; // compiled once per schema file
    // The first case to ask for a file compiles it; an empty name stands for the schemas of the
    // run itself. The lambda returns a copy, so the expectations and time limits a step adds later
    // do not reach the cached entry.
    const auto schemaChecks = [&](const QString& file) {
        auto [entry, made] = schemas.try_emplace(file);
        if (made) {
            if (!file.isEmpty())
                entry->second.compileSchemas(file, {});
            else if (schema.isEmpty() && responseSchema.isEmpty())
                throw suite::SuiteError(
                    QStringLiteral("A case's checks ask for the schemas, and the run has none"));
            else
                entry->second.compileSchemas(schema, responseSchema);
        }
        return entry->second;
    };

    for (std::size_t i = 0; i < cases.size();) {
        const QString flow = cases[i].flow();
        LoadUnit unit;
        std::size_t end = i + 1;
        // Only neighbours are joined: cases of the flows none, a, a, none give three units of 1, 2
        // and 1 steps.
        while (!flow.isEmpty() && end < cases.size() && cases[end].flow() == flow)
            ++end;
        std::optional<int> weight;
        for (std::size_t c = i; c < end; ++c) {
            const suite::SuiteCase& testCase = cases[c];
            const suite::CaseChecks caseChecks =
                suite::readCaseChecks(testCase.checksPath(), testCase.folder, &values);
            // A flow's weight is its first case's.
            if (c == i)
                weight = caseChecks.weight;
            LoadStep step;
            step.name = testCase.name;
            step.requestPath = testCase.requestPath();
            step.request = requestOf(step.requestPath);
            step.taken = caseChecks.taken;
            // Without the check the expected document is not read and no schema is compiled; the
            // checks file was still needed above for the weight and the taken values.
            if (check) {
                step.checked = true;
                step.expectedPath = testCase.expectedPath();
                step.expected = suite::readCaseFile(step.expectedPath);
                step.expectedHasPlaceholders = step.expected.contains("${");
                step.ignored = compare::IgnoredPaths(caseChecks.ignoredPaths);
                // This replaces step.checks whole, so it has to come before the expectations and
                // the time limit are added.
                if (caseChecks.schema)
                    step.checks = schemaChecks(caseChecks.schemaFile);
                step.checks.expectations = caseChecks.expectations;
                if (caseChecks.maxTimeMs)
                    step.checks.maxTimesMs << *caseChecks.maxTimeMs;
            }
            unit.steps.push_back(static_cast<int>(requests.steps.size()));
            requests.steps.push_back(std::move(step));
        }
        const QString data = flow.isEmpty()
                                 ? cases[i].dataPath()
                                 : cases[i].folder + u'/' + flow + u'/' + QLatin1String(suite::kFlowDataFile);
        if (QFileInfo::exists(data))
            unit.rows = rowsOf(data);
        unit.weight = weight.value_or(1);
        // Units of weights 2 and 1 give {0, 0, 1}, so calls 0 to 3 go to units 0, 0, 1, 0. The
        // index is read before the unit is pushed and is therefore its own. A unit of weight 0 is
        // dropped only now: its files had to be readable, and its steps stay in requests.steps,
        // where no unit names them.
        if (unit.weight > 0) {
            for (int w = 0; w < unit.weight; ++w)
                requests.weightedUnits.push_back(static_cast<int>(requests.units.size()));
            requests.units.push_back(std::move(unit));
        }
        i = end;
    }
    // unitFor takes a remainder by weightedUnits.size(), which must not be 0.
    if (requests.units.empty())
        throw suite::SuiteError(
            QStringLiteral("Every case of the suite folder \"%1\" has the weight 0: nothing to send")
                .arg(path));
    return requests;
}

} // namespace qev::load
