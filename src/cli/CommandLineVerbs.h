// The verbs of the command line, in the order of the usage text; the first is the one run when none
// is given. A new verb is added here.
#pragma once

#include "cli/CommandLineParser.h"

namespace qev::cli {

Verbs commandLineVerbs();

} // namespace qev::cli
