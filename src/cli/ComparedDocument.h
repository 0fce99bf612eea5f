// What an argument of --compare names: an XML file, else the id of a recorded call (its response
// document). The one place that tells what an argument may name.
#pragma once

#include "compare/XmlSource.h"

#include <QString>

namespace qev::cli {

// The document the argument names; throws compare::CompareError, naming the argument, when there
// is none to read.
compare::XmlSource comparedDocument(const QString& argument);

} // namespace qev::cli
