// A suite that cannot be read or written: its message names the file or folder.
#pragma once

#include "platform/core/Exception.h"

namespace qev::suite {

class SuiteError : public Exception {
public:
    using Exception::Exception;
};

} // namespace qev::suite
