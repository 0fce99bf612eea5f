// Paths whose values do not count in a comparison: /Response/Status, //Timestamp, /Response/*/Stamp,
// /Response/Rows/Row[3]/Id, //@id. Names are local names (a prefix is dropped: prefixes do not count).
#pragma once

#include "compare/NameTable.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace qev::compare {

// One element on the path from the root to an element: its local name and its position among the
// siblings of that name, from 1.
struct PathStep {
    std::uint32_t local;
    std::uint32_t position;
};

class IgnoredPaths {
public:
    IgnoredPaths() = default;
    // Throws CompareError naming the first pattern that cannot be read.
    explicit IgnoredPaths(const QStringList& patterns);

    bool isEmpty() const { return patterns_.isEmpty(); }
    const QStringList& patterns() const { return patterns_; }

    // Resolves the patterns' names against the table the documents are read with.
    class Matcher {
    public:
        Matcher(const IgnoredPaths& paths, NameTable& names);
        bool isEmpty() const { return patterns_.empty(); }
        bool matchesElement(const std::vector<PathStep>& path) const;
        bool hasAttributePatterns() const { return hasAttributePatterns_; }
        bool matchesAttribute(const std::vector<PathStep>& path, std::uint32_t local) const;

    private:
        struct Step {
            bool anyDepth = false; // after "//"
            bool anyName = false;  // "*"
            std::uint32_t local = 0;
            std::uint32_t position = 0; // 0: any
        };
        struct Pattern {
            std::vector<Step> elements;
            bool attribute = false;
            Step last; // the attribute's name, when `attribute`
        };
        // Whether steps[s...] match path[p, n) exactly.
        static bool matches(const std::vector<Step>& steps, std::size_t s, const std::vector<PathStep>& path,
                            std::size_t p, std::size_t n);
        std::vector<Pattern> patterns_;
        bool hasAttributePatterns_ = false;
    };

private:
    struct ParsedStep {
        bool anyDepth = false;
        bool attribute = false;
        QString name; // "*" for any
        std::uint32_t position = 0;
    };
    QStringList patterns_;
    std::vector<std::vector<ParsedStep>> parsed_;
};

} // namespace qev::compare
