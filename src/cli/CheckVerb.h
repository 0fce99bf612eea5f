// qevtester --check FILE: a document checked against a schema; nothing is sent.
#pragma once

#include "cli/SchemaFileOptions.h"

namespace qev::cli {

struct CheckOptions : SchemaFileOptions {
    QString checkedDocument;
};

class CheckVerb final : public CommandLineVerb {
public:
    std::vector<Option> options() override;
    QStringList refusedByCheck() const override;
    bool check(const GivenOptions& given, UsageError& error) const override;
    QString about() const override;
    QString exitStatus() const override;
    int run() const override;

private:
    CheckOptions options_;
};

} // namespace qev::cli
