// A case of the suite as the mock serves it: its request reduced for matching, the values its
// placeholders take from a request, its expected document and how it answers.
#pragma once

#include "compare/IgnoredPaths.h"
#include "mock/MockBehaviour.h"
#include "mock/RequestCanonicalForm.h"
#include "platform/core/SharedBytes.h"

#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace qev::checks {
class SchemaValidator;
}

namespace qev::mock {

// A text of the request file that holds placeholders: the request's text at the same place must match
// it, and gives each ${name} its value.
struct RequestTemplate {
    QString path;
    QRegularExpression pattern; // anchored; one group per placeholder
    QStringList names;          // the group's name, empty for a placeholder that gives no value
};

struct RecordedCase {
    QString name;
    QString requestText;     // as read from its file; empty when the case has no request file
    SharedBytes requestUtf8; // the same as UTF-8, for the comparison of nearest and "No recorded answer"
    bool requestIsXml = false;
    compare::IgnoredPaths ignored; // the checks file's paths and the places of placeholders
    QString ignoreKey;             // the same paths as one text: cases with equal keys share a form
    CanonicalRequest canonical;
    std::vector<RequestTemplate> templates;

    QString expectedPath;
    QString expectedText; // empty when the case has no expected file
    // An expected error document (code 2000) is answered with a SOAP Fault of its message.
    std::optional<QString> faultMessage;
    MockBehaviour behaviour;
    std::shared_ptr<const checks::SchemaValidator> schema; // the checks file's "schema FILE"
};

// The values the templates take from a request's ignored places; nothing when one does not match.
std::optional<QHash<QString, QString>> templateValues(const RecordedCase& recorded,
                                                      const QHash<QString, QString>& ignoredValues);

} // namespace qev::mock
