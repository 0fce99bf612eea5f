// qevtester --load SUITE|FILE: a load run against the service, by rate or by users; and
// qevtester --merge A.json B.json ...: the results of a load's parts added up into one report.
#pragma once

#include "cli/CallTargetOptions.h"
#include "cli/CredentialOptions.h"
#include "cli/SchemaFileOptions.h"
#include "cli/VariableOptions.h"
#include "load/FailCondition.h"
#include "load/LoadRun.h"

namespace qev::cli {

// What --load, and of it --merge, reports and fails on.
struct LoadReportOptions {
    QString jsonFile; // empty: none
    QString htmlFile;
    std::vector<load::FailCondition> failIf;
};

struct LoadOptions : CallTargetOptions,
                     SchemaFileOptions,
                     VariableOptions,
                     CredentialOptions,
                     LoadReportOptions {
    QString path; // a suite folder or a request file
    std::optional<double> rate;
    int users = 0; // 0: --rate
    std::optional<load::Micros> duration;
    load::Micros ramp{0};
    load::Micros warmup{0};
    int maxInFlight = load::kDefaultMaxInFlight;
    load::Micros timeout = std::chrono::seconds(30);
    bool check = false;
    load::Shard shard;
    bool progress = false; // the status line: on when standard error is a terminal
};

struct MergeOptions : LoadReportOptions {
    QStringList files;
};

class LoadVerb final : public CommandLineVerb {
public:
    std::vector<Option> options() override;
    bool check(const GivenOptions& given, UsageError& error) const override;
    QString about() const override;
    QString exitStatus() const override;
    bool calls() const override { return true; }
    int run() const override;

private:
    LoadOptions options_;
};

class MergeVerb final : public CommandLineVerb {
public:
    std::vector<Option> options() override;
    bool check(const GivenOptions& given, UsageError& error) const override;
    QString about() const override;
    QString exitStatus() const override;
    int run() const override;

private:
    MergeOptions options_;
};

} // namespace qev::cli
