// qevtester --send FILE: the request sent once (or --repeat times), checked and recorded when asked.
#pragma once

#include "checks/CallChecks.h"
#include "cli/CallTargetOptions.h"
#include "cli/CredentialOptions.h"
#include "cli/SchemaFileOptions.h"
#include "cli/VariableOptions.h"

namespace qev::cli {

// Limits of a --repeat run (also in the README).
inline constexpr int kMaxRepeat = 10'000'000;
// The longest --max-time.
using checks::kMaxTimeLimitMs;

struct SendOptions : CallTargetOptions, SchemaFileOptions, VariableOptions, CredentialOptions {
    QString requestFile;  // "-": standard input
    QString outputFolder; // empty: nothing written
    bool envelope = false;
    int repeat = 1;
    int parallel = 1;
    std::optional<bool> progress; // none: when standard error is a terminal
    // The call recorded in the history.
    bool saveHistory = false;
    // The request checked before it goes, the answer after it came.
    bool validate = false;
    QStringList expectations; // --expect, each as given
    QList<int> maxTimesMs;    // --max-time
    // --record SUITE/NAME: the call kept as a new case of the suite.
    QString recordFolder; // empty: not recorded
    QString recordName;
};

class SendVerb final : public CommandLineVerb {
public:
    std::vector<Option> options() override;
    bool check(const GivenOptions& given, UsageError& error) const override;
    QString about() const override;
    QString exitStatus() const override;
    bool calls() const override { return true; }
    int run() const override;

private:
    SendOptions options_;
};

} // namespace qev::cli
