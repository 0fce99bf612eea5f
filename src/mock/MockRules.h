// The rules file of a mock service (SUITE/mock.rules): one statement a line, "#" starts a comment.
//   namespace PREFIX URI                                   a prefix for the rules' XPath expressions
//   when XPATH[=VALUE] [and XPATH[=VALUE] ...] answer CASE [BEHAVIOUR ...]
//   when XPATH[=VALUE] [and ...] sequence CASE1 CASE2 ... [BEHAVIOUR ...]   in turn, then again
//   nearest on                                             else the case whose request differs least
//   default CASE [BEHAVIOUR ...]                           else this case
//   schema FILE                                            requests checked against FILE first
#pragma once

#include "mock/MockBehaviour.h"
#include "mock/RequestXPath.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace qev::mock {

inline constexpr char kRulesFile[] = "mock.rules";

struct RuleCondition {
    RequestXPath xpath;
    std::optional<QString> value;
};

struct MockRule {
    int line = 0;
    std::vector<RuleCondition> conditions; // all must hold
    QStringList cases;                     // one for "answer", several for "sequence"
    bool sequence = false;
    MockBehaviour behaviour;
};

struct MockRules {
    QString path; // the rules file, for messages
    std::shared_ptr<const NamespaceList> namespaces = std::make_shared<NamespaceList>();
    std::vector<MockRule> rules;
    bool nearest = false;
    std::optional<QString> defaultCase;
    int defaultLine = 0;
    MockBehaviour defaultBehaviour;
    QString schemaFile; // absolute; empty: none
};

// Reads the rules text; `path` names it in messages and `suiteFolder` anchors "schema FILE". Whether the
// cases named exist is for the caller, who knows them. Throws MockError "FILE, line N: reason".
MockRules parseRules(const QString& text, const QString& path, const QString& suiteFolder);
// The file, or no rules when it does not exist. Throws MockError when it cannot be read.
MockRules readRules(const QString& suiteFolder);

} // namespace qev::mock
