// One value of a generated field checked against the field's simple type, with the reason as a
// sentence for the field's tooltip.
#pragma once

#include "platform/schema/SchemaModel.h"

#include <QHash>
#include <QString>
#include <memory>

struct _xmlSchema;
struct _xmlSchemaValidCtxt;

namespace qev::checks {

// The validator's message about one element as a sentence for that element's tooltip:
// "Element 'X': [facet 'pattern'] The value ..." gives "The value ...".
QString reasonSentence(const QString& validatorMessage);

// Built from the request schema the tabs come from: a small schema that includes it and declares one
// global element per field whose type has something to check (a simple type, a built-in type other
// than a string), compiled once. A value is then a one-element document checked by libxml2's
// validator, so a field's verdict is the validator's. Built on any thread, then used on one.
class FieldChecker {
public:
    // Raises SchemaCompileError when the small schema cannot be compiled (the request schema itself
    // cannot, then).
    static std::unique_ptr<FieldChecker> build(const schema::Schema& requestSchema);

    ~FieldChecker();
    FieldChecker(const FieldChecker&) = delete;
    FieldChecker& operator=(const FieldChecker&) = delete;

    // The field of that request type has a type with something to check.
    bool checks(const QString& requestType, const QString& field) const;
    // Why the value breaks the field's type, as a sentence; empty when it is right, when the field
    // has nothing to check, and for an empty value of an optional field.
    QString problem(const QString& requestType, const QString& field, const QString& value);

private:
    struct Probe {
        QString element; // the global element that stands for the field
        bool optional = false;
    };
    FieldChecker() = default;
    QString targetNamespace_;
    QHash<QString, Probe> probes_; // request type, "\n", field
    _xmlSchema* schema_ = nullptr;
    _xmlSchemaValidCtxt* validator_ = nullptr;
    QStringList errors_; // of the value being checked
};

} // namespace qev::checks
