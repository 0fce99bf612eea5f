/*
 * Creates the verb objects and hands their ownership to the caller. A verb's options may write
 * into the verb itself, as those of CompareVerb do, so the list must live until they are applied
 * and the verb has run.
 */
#include "cli/CommandLineVerbs.h"

#include "cli/CheckVerb.h"
#include "cli/CompareVerb.h"
#include "cli/HistoryVerb.h"
#include "cli/MockVerb.h"
#include "cli/LoadVerb.h"
#include "cli/RunVerb.h"
#include "cli/SendVerb.h"
#include "cli/ShowVerb.h"

namespace qev::cli {

Verbs commandLineVerbs() {
    Verbs verbs;
    verbs.push_back(std::make_unique<SendVerb>());
    verbs.push_back(std::make_unique<CompareVerb>());
    verbs.push_back(std::make_unique<HistoryVerb>());
    verbs.push_back(std::make_unique<ShowVerb>());
    verbs.push_back(std::make_unique<CheckVerb>());
    verbs.push_back(std::make_unique<RunVerb>());
    verbs.push_back(std::make_unique<MockVerb>());
    verbs.push_back(std::make_unique<LoadVerb>());
    verbs.push_back(std::make_unique<MergeVerb>());
    return verbs;
}

} // namespace qev::cli
