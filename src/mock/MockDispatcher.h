// Which recorded case answers a request: the rules in order (first match wins), then a case whose
// request is the same less its ignored paths (found by the request's hash, whatever the number of
// cases), then with "nearest on" the case whose request differs least, then the default case; else
// no case, with the closest one and its first difference named.
#pragma once

#include "mock/MockRules.h"
#include "mock/RecordedCase.h"
#include "platform/xml/XmlDocument.h"

#include <QHash>
#include <QString>
#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>

namespace qev::mock {

// An incoming request text, and its document when it is XML.
struct IncomingRequest {
    QString text;
    xml::XmlDocument document; // null when the text is no XML
    static IncomingRequest read(const QString& text);
};

struct Dispatch {
    enum class Way { Rule, Exact, Nearest, Default, NoMatch };
    Way way = Way::NoMatch;
    const RecordedCase* answering = nullptr;
    MockBehaviour behaviour;        // the rule's or the default's over the case's
    QHash<QString, QString> values; // what the case's placeholders took from the request
    QString noMatch;                // the fault's text when no case answers
};

class MockDispatcher {
public:
    // Throws MockError naming the rules file and line of a rule whose case does not exist.
    MockDispatcher(std::vector<RecordedCase> cases, MockRules rules);

    const MockRules& rules() const { return rules_; }
    const std::vector<RecordedCase>& cases() const { return cases_; }
    const RecordedCase* find(const QString& name) const;

    // Safe from any number of threads at once.
    Dispatch dispatch(const IncomingRequest& request) const;

private:
    struct Group {
        compare::IgnoredPaths ignored;
        std::unordered_map<std::size_t, std::vector<int>> byHash;
    };
    const RecordedCase* exactMatch(const IncomingRequest& request, QHash<QString, QString>& values) const;
    const RecordedCase* nearest(const IncomingRequest& request, QString* firstDifference) const;

    std::vector<RecordedCase> cases_;
    QHash<QString, int> byName_;
    MockRules rules_;
    std::vector<Group> groups_;
    std::unordered_map<std::size_t, std::vector<int>> textCases_; // requests that are no XML
    std::unique_ptr<std::atomic<unsigned>[]> turns_;              // of each sequence rule
};

} // namespace qev::mock
