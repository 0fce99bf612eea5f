// qevtester --history [N]: the last calls recorded in the call history.
#pragma once

#include "cli/CommandLineVerb.h"

namespace qev::cli {

// Calls --history lists unless told (also in the README), and the most it lists.
inline constexpr int kDefaultHistoryLines = 20;
inline constexpr int kMaxHistoryLines = 10'000'000;

struct HistoryListOptions {
    int historyLines = kDefaultHistoryLines;
    std::optional<QString> grep; // only the calls holding the words of this text
};

class HistoryVerb final : public CommandLineVerb {
public:
    std::vector<Option> options() override;
    bool check(const GivenOptions& given, UsageError& error) const override;
    QString about() const override;
    QString exitStatus() const override;
    int run() const override;

private:
    HistoryListOptions options_;
};

// The usage error of --history or --show given with another verb.
QString historyVerbsAlone();

} // namespace qev::cli
