// qevtester with arguments: sends a request from a file or standard input without a window (no
// display needed, no widget or browser code started) and prints the response document.
#pragma once

#include "cli/SendVerb.h"

namespace qev::cli {

// --send: the request sent once, or --repeat times; returns the exit status.
int sendRequest(const SendOptions& options);

// The whole run: arguments, the call (or a --repeat run, or a --compare), the output. Returns the
// exit status: 0 an answer, 1 an error document or another failure, 2 a usage error (--compare: 0
// the same, 1 different, 2 also a document that cannot be read).
int runCommandLine(int argc, char** argv);

} // namespace qev::cli
