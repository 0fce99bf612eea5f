// A text whose placeholders cannot be read or resolved: the message names the placeholder and where it
// stands.
#pragma once

#include "platform/core/Exception.h"

namespace qev::variables {

class VariableError : public Exception {
public:
    using Exception::Exception;
};

} // namespace qev::variables
