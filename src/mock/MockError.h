// A mock service that cannot start: its message names the file and line of the fault.
#pragma once

#include "platform/core/Exception.h"

namespace qev::mock {

class MockError : public Exception {
public:
    using Exception::Exception;
};

} // namespace qev::mock
