/*
 * Collects the environment and the --var assignments of a sending verb as plain text, and later
 * turns them into values and an address. runValuesOf comes first, since resolvedAddress needs the
 * values it loads. Errors in the values leave both functions as VariableError, while a bad --var
 * is already caught as a usage error.
 */
#include "cli/VariableOptions.h"

#include "variables/PlaceholderText.h"
#include "variables/RunValues.h"
#include "variables/VariableError.h"

namespace qev::cli {
namespace {

QString variablesElsewhere() {
    return QStringLiteral("--env and --var go with --send or --run");
}

} // namespace

Option environmentOption(VariableOptions& values) {
    return textOption(
        QStringLiteral("--env"), QStringLiteral("NAME|FILE"), values.environment,
        QStringLiteral("the environment NAME.env (in the suite's environments/ folder, else in\n"
                       "the current folder) or FILE: its values and its address"),
        variablesElsewhere());
}

Option variableOption(VariableOptions& values) {
    return {QStringLiteral("--var"), QStringLiteral("NAME=VALUE"),
            QStringLiteral("a value of the placeholder ${NAME}, nearer than the environment's\n"
                           "(repeatable)"),
            [&values](const GivenOption& given, UsageError& error) {
                // Loads this one assignment alone, without suite or environment, just to have its
                // form checked; the result is dropped and runValuesOf loads all assignments
                // together later.
                try {
                    variables::loadRunValues({}, {}, {given.value});
                } catch (const variables::VariableError& e) {
                    error.message = e.message();
                    return false;
                }
                values.assignments << given.value;
                return true;
            },
            variablesElsewhere()};
}

variables::RunValues runValuesOf(const VariableOptions& options, const QString& suiteFolder) {
    return variables::loadRunValues(suiteFolder, options.environment, options.assignments);
}

QString resolvedAddress(const CallTargetOptions& target, const variables::RunValues& values) {
    // An address given with --to skips this branch even when the environment has one. Without --to
    // the environment's address wins, and only when that is absent too does callAddress decide.
    // The place text names the environment's file, so an error about a placeholder points there.
    if (!target.address && values.address) {
        const QString place = QStringLiteral("the address of %1").arg(values.environmentPath);
        return variables::PlaceholderText::parse(*values.address, variables::TextKind::Plain,
                                                 variables::TextPlace::field(place))
            .resolve(values.sources);
    }
    return variables::PlaceholderText::parse(callAddress(target).address, variables::TextKind::Plain,
                                             variables::TextPlace::field(QStringLiteral("--to")))
        .resolve(values.sources);
}

} // namespace qev::cli
