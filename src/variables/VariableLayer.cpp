/*
 * Stores one source's values in a hash for lookup, with a separate list for their order. Both hold
 * the same names, because set is the one place that adds to them.
 */
#include "variables/VariableLayer.h"

namespace qev::variables {

QString originName(ValueOrigin origin) {
    switch (origin) {
    case ValueOrigin::Taken:
        return QStringLiteral("taken");
    case ValueOrigin::DataRow:
        return QStringLiteral("data row");
    case ValueOrigin::CommandLine:
        return QStringLiteral("--var");
    case ValueOrigin::Environment:
        return QStringLiteral("environment");
    case ValueOrigin::SuiteVariables:
        return QStringLiteral("suite variables");
    }
    return {};
}

void VariableLayer::set(const QString& name, const QString& text, bool secret) {
    auto it = values_.find(name);
    if (it == values_.end()) {
        values_.insert(name, VariableValue{text, secret});
        names_.append(name);
        return;
    }
    // The name keeps its place in the list, while the secret flag is replaced along with the text.
    it->text = text;
    it->secret = secret;
}

// The pointer leads into the hash, so do not keep it across a later set.
const VariableValue* VariableLayer::find(const QString& name) const {
    auto it = values_.constFind(name);
    return it == values_.cend() ? nullptr : &it.value();
}

} // namespace qev::variables
