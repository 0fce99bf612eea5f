// Where a call goes (the service address, the transport, the stylesheet), as options of the verbs that
// call the service.
#pragma once

#include "cli/CommandLineVerb.h"

namespace qev::cli {

// The most calls at once of --repeat and of --run (also in the README).
inline constexpr int kMaxParallel = 256;

struct CallTargetOptions {
    std::optional<QString> address;
    bool ssl = false;
    std::optional<QString> stylesheet;
    bool settings = false; // the address and stylesheet not given from the client's settings file
};

// The address and stylesheet a call uses: the options' own, else (with --settings) those of the
// client's settings file, else the defaults.
struct CallAddress {
    QString address;
    QString stylesheetPath;
};
CallAddress callAddress(const CallTargetOptions& options);

Option addressOption(CallTargetOptions& target);
Option sslOption(CallTargetOptions& target);
Option stylesheetOption(CallTargetOptions& target);
Option settingsOption(CallTargetOptions& target, QString help);
Option parallelOption(int& parallel, QString help);

} // namespace qev::cli
