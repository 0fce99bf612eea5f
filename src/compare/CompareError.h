// A comparison that could not be made: a document that is no XML, a pattern that cannot be read.
#pragma once

#include "platform/core/Exception.h"

namespace qev::compare {

class CompareError : public Exception {
public:
    // Which document it concerns, where it concerns one.
    enum class Side { None, First, Second };
    explicit CompareError(QString message, Side side = Side::None)
        : Exception(std::move(message)), side_(side) {}
    Side side() const { return side_; }

private:
    Side side_;
};

// A comparison given up by its caller (CompareOptions::stop).
class CompareCancelled : public CompareError {
public:
    CompareCancelled() : CompareError(QStringLiteral("The comparison was given up")) {}
};

} // namespace qev::compare
