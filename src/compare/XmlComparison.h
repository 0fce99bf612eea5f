// Two XML documents compared as XML: white space between elements, the order of attributes and
// namespace prefixes do not count (namespace URIs do); comments and processing instructions neither.
#pragma once

#include "compare/IgnoredPaths.h"
#include "compare/XmlDifference.h"
#include "compare/XmlSource.h"

#include <stop_token>
#include <vector>

namespace qev::compare {

struct CompareOptions {
    // Elements and attributes whose values do not count; they must still be there on both sides.
    IgnoredPaths ignored;
    // How many differences are reported, the first in document order; all are counted.
    int maxReported = 1000;
    // Once stop is requested, the comparison ends soon with CompareCancelled, from any thread.
    std::stop_token stop;
};

struct ComparisonResult {
    std::vector<XmlDifference> differences;
    qint64 total = 0;
    bool same() const { return total == 0; }
};

// Reads both documents as outside input (no network, DTD or entities, elements nested at most 256
// deep). Throws CompareError naming the side when a document cannot be read or is no XML, and
// CompareCancelled when stopped.
ComparisonResult compareXml(const XmlSource& first, const XmlSource& second,
                            const CompareOptions& options = {});

} // namespace qev::compare
