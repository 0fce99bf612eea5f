// qevtester --mock SUITE: the suite folder served as the service, until SIGINT or SIGTERM.
#pragma once

#include "cli/VariableOptions.h"

#include <optional>

namespace qev::cli {

struct MockVerbOptions : VariableOptions {
    QString suiteFolder;
    QString listen = QStringLiteral("127.0.0.1:1024");
    QString tlsCertificate; // both or neither
    QString tlsKey;
    std::optional<quint64> seed;
};

class MockVerb final : public CommandLineVerb {
public:
    std::vector<Option> options() override;
    bool check(const GivenOptions& given, UsageError& error) const override;
    QString about() const override;
    QString exitStatus() const override;
    int run() const override;

private:
    MockVerbOptions options_;
};

// Serves until SIGINT or SIGTERM; returns the exit status.
int serveMock(const MockVerbOptions& options);

} // namespace qev::cli
