// qevtester --compare A B: two XML documents compared as XML.
#pragma once

#include "cli/CommandLineVerb.h"

namespace qev::cli {

// Most differences --compare prints (also in the README); all are counted.
inline constexpr int kMaxDifferences = 10'000'000;
inline constexpr int kDefaultDifferences = 1000;

struct CompareOptions {
    // What each argument names: a file, or the id of a recorded call.
    QString firstDocument;
    QString secondDocument;
    QStringList ignoredPaths; // the paths whose values do not count
    std::optional<int> maxDifferences;
};

class CompareVerb final : public CommandLineVerb {
public:
    std::vector<Option> options() override;
    bool check(const GivenOptions& given, UsageError& error) const override;
    QString about() const override;
    QString exitStatus() const override;
    int run() const override;

private:
    CompareOptions options_;
};

} // namespace qev::cli
