// The values of a verb's placeholders: an environment and --var assignments, for the verbs that send.
#pragma once

#include "cli/CallTargetOptions.h"

namespace qev::variables {
struct RunValues;
}

namespace qev::cli {

struct VariableOptions {
    QString environment;     // --env NAME|FILE; empty: none
    QStringList assignments; // --var NAME=VALUE, each as given
};

Option environmentOption(VariableOptions& values);
Option variableOption(VariableOptions& values);

// The values a call or a run starts with: the suite's variables file (when one is given), the
// environment and the assignments. Throws VariableError.
variables::RunValues runValuesOf(const VariableOptions& options, const QString& suiteFolder = {});

// The address a call goes to: --to, else the environment's address, else that of callAddress; its
// placeholders resolved. Throws VariableError naming a placeholder no value is given for.
QString resolvedAddress(const CallTargetOptions& target, const variables::RunValues& values);

} // namespace qev::cli
