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

// ASCII letters, digits and underscores only: anything else could not name a control or a settings
// key safely.
bool isIdentifier(const QString& name);

} // namespace qev::editor
