// The values a send or a suite run starts with: the suite's variables file, the chosen environment and
// the --var assignments, each in its place among the sources.
#pragma once

#include "variables/VariableSources.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace qev::variables {

// A suite's variables file (FOLDER/variables) and its environments' folder (FOLDER/environments).
inline constexpr char kSuiteVariablesFile[] = "variables";
inline constexpr char kEnvironmentsFolder[] = "environments";

struct RunValues {
    VariableSources sources;
    std::optional<QString> address; // the environment's "address"
    QString environment;            // the environment's name; empty: none chosen
    QString environmentPath;        // its file; files it names are found beside it
};

// `suiteFolder` may be empty (a send); `environment` NAME (in the suite's environments/ folder, else in
// the current folder) or a file, or empty; `assignments` "NAME=VALUE" each. Throws VariableError for a
// file that cannot be read, an environment not found or an assignment that is not NAME=VALUE.
RunValues loadRunValues(const QString& suiteFolder, const QString& environment,
                        const QStringList& assignments);

} // namespace qev::variables
