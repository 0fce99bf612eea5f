// The remote-invocation base: binds to a registered interface, hands out its callable
// implementation and runs every call through a converter and a web node.
#pragma once

#include "platform/core/RefCounted.h"
#include "platform/soap/InvokableRegistry.h"
#include "platform/soap/SoapConverter.h"
#include "platform/soap/WebNode.h"

#include <QIODevice>
#include <QObject>
#include <functional>
#include <memory>

namespace qev::soap {

// The generic call a proxy makes; the proxy's own references count on the invoker.
class Invoker {
public:
    virtual ~Invoker() = default;
    virtual QString invoke(const InterfaceInfo& intf, int methodIndex, const QStringList& args) = 0;
    // The same call with the return value as UTF-8 bytes, for large answers.
    virtual QByteArray invokeUtf8(const InterfaceInfo& intf, int methodIndex, const QStringList& args) = 0;
    virtual int addRefInvoker() noexcept = 0;
    virtual int releaseInvoker() noexcept = 0;
};

enum QueryResult : long { S_OK_RESULT = 0, E_NOINTERFACE_RESULT = static_cast<long>(0x80004002L) };

class Rio : public QObject, public RefCounted, public IInterface, public Invoker {
    Q_OBJECT
public:
    // (method name, request envelope bytes as local 8-bit text); changing the text sends nothing else.
    using BeforeExecute = std::function<void(const QString& methodName, const QString& soapRequest)>;
    // (method name, raw response body); the stream is rewound to its start afterwards.
    using AfterExecute = std::function<void(const QString& methodName, QIODevice& soapResponse)>;

    explicit Rio(QObject* owner = nullptr);
    ~Rio() override;

    int addRef() noexcept override { return addRefImpl(); }
    int release() noexcept override { return releaseImpl(); }

    // Answers the bound interface (binding on the first successful query of a registered one);
    // any other identifier gives E_NOINTERFACE_RESULT. A successful query adds a reference.
    virtual long queryInterface(const QUuid& iid, void** out);

    template <class T> IntfPtr<T> as() {
        void* p = nullptr;
        if (queryInterface(T::iid(), &p) != S_OK_RESULT)
            return {};
        return IntfPtr<T>::adopt(static_cast<T*>(p));
    }

    QUuid boundInterface() const { return boundIid_; }

    BeforeExecute onBeforeExecute;
    AfterExecute onAfterExecute;
    // The envelope as sent (secure: a WS-Security header put in) and as the views and the record show
    // it (shown: what was sent with its password masked). None: sent and shown as made.
    struct EnvelopeSecurity {
        std::function<QByteArray(const QByteArray& envelope)> secure;
        std::function<QByteArray(const QByteArray& sent)> shown;
    };
    EnvelopeSecurity envelopeSecurity;

    QString invoke(const InterfaceInfo& intf, int methodIndex, const QStringList& args) override;
    QByteArray invokeUtf8(const InterfaceInfo& intf, int methodIndex, const QStringList& args) override;
    int addRefInvoker() noexcept override { return addRef(); }
    int releaseInvoker() noexcept override { return release(); }

protected:
    // The converter and web node every call goes through; derived classes keep them set.
    IntfPtr<IOPConvert> converterRef_;
    IntfPtr<IWebNode> webNodeRef_;

private:
    QUuid boundIid_;
    std::unique_ptr<InvokableProxy> proxy_;
};

} // namespace qev::soap
