// The process-wide registry of interfaces that can be called remotely, and what follows from an
// entry: the XML namespace, the SOAPAction and the names used on the wire.
#pragma once

#include "platform/core/RefCounted.h"

#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <memory>
#include <vector>

namespace qev::soap {

class Invoker;

// Base of every interface that can be called remotely.
class IInvokable : public IInterface {};

struct MethodInfo {
    QString name;           // internal name
    QStringList paramNames; // internal parameter names, in order
    QString externalName;   // name on the wire; empty: the internal name
};

// The callable implementation of an interface: every method runs the invoker's generic call,
// and its references count on the invoker.
class InvokableProxy {
public:
    virtual ~InvokableProxy() = default;
    virtual IInvokable* asInterface() = 0;
};

// Builds the callable implementation of an interface over the generic call of an invoker.
using ProxyFactory = std::function<std::unique_ptr<InvokableProxy>(Invoker& invoker)>;

struct InterfaceInfo {
    QString name;
    QString unitName;
    QUuid iid;
    std::vector<MethodInfo> methods;
    QString nameSpace; // empty: derived as "urn:" + unit + "-" + name
    QString wsdlEncoding;
    QString documentation;
    QString externalName;
    QString soapAction; // empty: derived per call
    QString returnNames = QStringLiteral("Result;Return");
    ProxyFactory proxyFactory;
};

class InvokableRegistry {
public:
    static InvokableRegistry& instance();

    void registerInterface(InterfaceInfo info);
    // nullptr when the interface is not registered.
    const InterfaceInfo* find(const QUuid& iid) const;

    QString namespaceOf(const InterfaceInfo& info) const;
    // External name of a method given by its internal name; the internal name when none is registered.
    QString methodExternalName(const InterfaceInfo& info, const QString& internalName) const;
    // SOAPAction of a method: the registered action, else namespace + "#" + external name.
    // An empty external name gives the action of the interface as a whole.
    QString actionOf(const InterfaceInfo& info, const QString& externalName, int methodIndex) const;

private:
    std::vector<InterfaceInfo> entries_;
};

} // namespace qev::soap
