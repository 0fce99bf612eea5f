/*
 * Holds the registered interfaces in a vector searched by identifier, and works out the names a
 * call puts on the wire, using derived ones where an entry leaves its own empty.
 */
#include "platform/soap/InvokableRegistry.h"

namespace qev::soap {

InvokableRegistry& InvokableRegistry::instance() {
    static InvokableRegistry registry;
    return registry;
}

void InvokableRegistry::registerInterface(InterfaceInfo info) {
    for (auto& entry : entries_) {
        if (entry.iid == info.iid) {
            entry = std::move(info);
            return;
        }
    }
    // Growth may move the entries, so a pointer from find must not be kept across a registration.
    entries_.push_back(std::move(info));
}

const InterfaceInfo* InvokableRegistry::find(const QUuid& iid) const {
    for (const auto& entry : entries_)
        if (entry.iid == iid)
            return &entry;
    return nullptr;
}

QString InvokableRegistry::namespaceOf(const InterfaceInfo& info) const {
    if (!info.nameSpace.isEmpty())
        return info.nameSpace;
    // Unit "Calc" and name "ICalc" give "urn:Calc-ICalc"; for the external name "Add", actionOf
    // then gives "urn:Calc-ICalc#Add".
    return QStringLiteral("urn:") + info.unitName + u'-' + info.name;
}

QString InvokableRegistry::methodExternalName(const InterfaceInfo& info, const QString& internalName) const {
    for (const auto& method : info.methods)
        if (method.name == internalName)
            return method.externalName.isEmpty() ? method.name : method.externalName;
    return internalName;
}

QString InvokableRegistry::actionOf(const InterfaceInfo& info, const QString& externalName, int) const {
    if (!info.soapAction.isEmpty())
        return info.soapAction;
    return namespaceOf(info) + u'#' + externalName;
}

} // namespace qev::soap
