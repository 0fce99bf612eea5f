// The schema checks of the command line: --check FILE, and the checks of one --send (the request
// before it goes; the answer, the expectations and the time after it came).
#pragma once

#include "checks/CallChecks.h"
#include "cli/CheckVerb.h"
#include "cli/SendVerb.h"
#include "service/Call.h"

#include <QStringList>

namespace qev::cli {

// --check FILE: 0 valid, 1 not valid or not checked (each problem a line on standard error).
int runCheck(const CheckOptions& options);

class SendChecks {
public:
    // Compiles the schemas the options name; a schema that cannot be used raises its message.
    explicit SendChecks(const SendOptions& options);

    // The failed checks, one line each ("what was checked: what was found").
    QStringList checkRequest(const QString& requestText) const;
    QStringList checkAnswer(const service::CallResult& outcome) const;

private:
    checks::CallChecks checks_;
};

} // namespace qev::cli
