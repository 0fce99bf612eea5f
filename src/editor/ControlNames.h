// The names of generated request tabs and field controls, by which settings and assembly find them.
#pragma once

#include <QString>

namespace qev::editor {

inline const QString RequestTabPrefix = QStringLiteral("ts");
inline const QString LabelPrefix = QStringLiteral("lbl");
inline const QString InputPrefix = QStringLiteral("edt");

// "ts" + request type name.
inline QString requestTabName(const QString& requestType) {
    return RequestTabPrefix + requestType;
}
// prefix + request type name + "_" + field name.
inline QString fieldControlName(const QString& prefix, const QString& requestType, const QString& field) {
    return prefix + requestType + u'_' + field;
}
inline QString inputControlName(const QString& requestType, const QString& field) {
    return fieldControlName(InputPrefix, requestType, field);
}

// An XML name, as every element name of a schema must be: such a name works as it stands in a control
// name, a settings key and the request document. Blanks, "=", "[" and the like never occur in one.
bool isXmlName(const QString& name);

} // namespace qev::editor
