// The failure the Nx request/response node raises for its own checks.
#pragma once

#include "platform/core/Exception.h"

namespace qev::transport {

// The node passes status code 0 for every check of its own.
class NxSOAPHTTPException : public Exception {
public:
    explicit NxSOAPHTTPException(const QString& message, int statusCode = 0)
        : Exception(message), statusCode_(statusCode) {}
    int statusCode() const { return statusCode_; }

private:
    int statusCode_;
};

} // namespace qev::transport
