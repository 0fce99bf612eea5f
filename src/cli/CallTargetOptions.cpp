/*
 * Builds the options that say where a call goes and, once they are filled in, settles the address
 * and stylesheet to use. The builders tie each option to a field of the caller's
 * CallTargetOptions; callAddress() reads those fields afterwards, so it belongs after the command
 * line is parsed.
 */
#include "cli/CallTargetOptions.h"

#include "platform/core/ClientFiles.h"
#include "settings/CallSettings.h"
#include "suite/SuiteRun.h"

namespace qev::cli {

// The limits are two constants in two modules; raising only one of them stops the build here.
static_assert(kMaxParallel == suite::kMaxParallelCases, "--parallel has one limit for --repeat and --run");

CallAddress callAddress(const CallTargetOptions& options) {
    // The defaults are replaced as a pair by the settings file, which is read only with
    // --settings. Each given option then wins on its own: --settings with --to URL takes the
    // address from the option and the stylesheet from the file.
    settings::CallSettings fromFile{settings::defaultServerAddress(), defaultStylesheetPath()};
    if (options.settings)
        fromFile = settings::readCallSettings();
    return {options.address.value_or(fromFile.serverAddress),
            options.stylesheet.value_or(fromFile.stylesheetPath)};
}

Option addressOption(CallTargetOptions& target) {
    // The help shows the same default that callAddress() falls back to.
    return textOption(QStringLiteral("--to"), QStringLiteral("URL"), target.address,
                      QStringLiteral("service address (default %1)").arg(settings::defaultServerAddress()));
}

Option sslOption(CallTargetOptions& target) {
    return flagOption(QStringLiteral("--ssl"), target.ssl,
                      QStringLiteral("the second transport (\"SSL podpora\"): trusted roots from "
                                     "\"Zevora1.pfx\"\nof the current folder"));
}

Option stylesheetOption(CallTargetOptions& target) {
    return textOption(QStringLiteral("--stylesheet"), QStringLiteral("FILE"), target.stylesheet,
                      QStringLiteral("stylesheet of tmp.html (default: the client's qevportal.xslt)"));
}

Option settingsOption(CallTargetOptions& target, QString help) {
    return flagOption(QStringLiteral("--settings"), target.settings, std::move(help));
}

Option parallelOption(int& parallel, QString help) {
    return countOption(QStringLiteral("--parallel"), QStringLiteral("C"), parallel, kMaxParallel,
                       std::move(help));
}

} // namespace qev::cli
