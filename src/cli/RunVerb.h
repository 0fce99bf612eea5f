// qevtester --run SUITE: the cases of a suite folder sent, compared and checked.
#pragma once

#include "cli/CallTargetOptions.h"
#include "cli/CredentialOptions.h"
#include "cli/SchemaFileOptions.h"
#include "cli/VariableOptions.h"

namespace qev::cli {

// The most parts --shard splits a suite into (also in the README).
inline constexpr int kMaxShards = 1'000'000;

struct RunOptions : CallTargetOptions, SchemaFileOptions, VariableOptions, CredentialOptions {
    QString suiteFolder;
    int parallel = 1;
    bool update = false;           // answers that differ become the expected documents
    std::optional<QString> filter; // a wildcard pattern or a part of the names
    int shardIndex = 0;            // --shard K/N: the K-th of N parts; 0: the whole suite
    int shardCount = 0;
    QString junitFile; // empty: no report
    QString htmlFile;
    QString dataFile; // --data: one data file for every case and flow; empty: each its own
};

class RunVerb final : public CommandLineVerb {
public:
    std::vector<Option> options() override;
    QStringList refusedByCheck() const override;
    bool check(const GivenOptions& given, UsageError& error) const override;
    QString about() const override;
    QString exitStatus() const override;
    bool calls() const override { return true; }
    int run() const override;

private:
    RunOptions options_;
};

} // namespace qev::cli
