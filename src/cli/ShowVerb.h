// qevtester --show ID: one part of a call recorded in the call history.
#pragma once

#include "cli/CommandLineVerb.h"

namespace qev::cli {

struct ShowOptions {
    qint64 showId = 0;
    std::optional<QString> part; // none: the answer
};

// The parts --show prints, by the names --part takes.
QStringList historyPartNames();

class ShowVerb final : public CommandLineVerb {
public:
    std::vector<Option> options() override;
    bool check(const GivenOptions& given, UsageError& error) const override;
    QString about() const override;
    QString exitStatus() const override;
    int run() const override;

private:
    ShowOptions options_;
};

} // namespace qev::cli
