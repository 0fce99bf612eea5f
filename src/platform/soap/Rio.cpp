/*
 * Binds an object to one registered interface and carries each call from arguments to return
 * value. A query builds the proxy, whose methods come back through invoke or invokeUtf8. From
 * there the converter writes the envelope, the optional security step rewrites it, the node posts
 * it and the converter reads the answer. Both references must be set before a call, and the hooks
 * run on either side of the transfer.
 */
#include "platform/soap/Rio.h"

#include "platform/core/CallControl.h"
#include "platform/core/SpillBuffer.h"
#include "platform/core/StepTrace.h"

#include <QBuffer>

namespace qev::soap {
namespace {
const QUuid kIUnknown(QStringLiteral("{00000000-0000-0000-C000-000000000046}"));
}

Rio::Rio(QObject* owner) : QObject(owner) {
}

Rio::~Rio() {
    converterRef_.reset();
    webNodeRef_.reset();
}

long Rio::queryInterface(const QUuid& iid, void** out) {
    *out = nullptr;
    if (iid == kIUnknown) {
        addRef();
        *out = static_cast<IInterface*>(this);
        return S_OK_RESULT;
    }
    // The first identifier found with a proxy factory binds this object for good: a later query
    // for another registered interface fails at the comparison below. The identifier is stored
    // after the factory returns, so a factory that throws leaves the object unbound.
    if (boundIid_.isNull()) {
        const InterfaceInfo* info = InvokableRegistry::instance().find(iid);
        if (!info || !info->proxyFactory)
            return E_NOINTERFACE_RESULT;
        proxy_ = info->proxyFactory(*this);
        boundIid_ = iid;
    }
    if (iid != boundIid_)
        return E_NOINTERFACE_RESULT;
    IInvokable* intf = proxy_->asInterface();
    intf->addRef();
    *out = intf;
    return S_OK_RESULT;
}

QString Rio::invoke(const InterfaceInfo& intf, int methodIndex, const QStringList& args) {
    return QString::fromUtf8(invokeUtf8(intf, methodIndex, args));
}

QByteArray Rio::invokeUtf8(const InterfaceInfo& intf, int methodIndex, const QStringList& args) {
    if (!converterRef_)
        throw Exception(QStringLiteral("No Native to Message converter set"));
    if (!webNodeRef_)
        throw Exception(QStringLiteral("No Message processing node set"));
    // The call holds its own references, so a setter run from an event cannot pull them away.
    const IntfPtr<IOPConvert> converter = converterRef_;
    const IntfPtr<IWebNode> node = webNodeRef_;
    // An index outside the method list, a negative one included, throws std::out_of_range here,
    // before any envelope is made.
    const MethodInfo& method = intf.methods.at(static_cast<std::size_t>(methodIndex));

    trace::mark("soap: request text handed to the envelope writer", args.isEmpty() ? 0 : args.front().size());
    QByteArray requestBytes = converter->makeRequest(intf, methodIndex, args);
    trace::mark("soap: request envelope made", requestBytes.size());
    QByteArray shownBytes;
    if (envelopeSecurity.secure) {
        requestBytes = envelopeSecurity.secure(requestBytes);
        shownBytes = envelopeSecurity.shown ? envelopeSecurity.shown(requestBytes) : requestBytes;
    }
    const QByteArray& shown = envelopeSecurity.secure ? shownBytes : requestBytes;
    CallControl* call = CallControl::current();
    // Recorded before the transfer, so a call that fails in postStream still has its request on
    // record.
    if (call)
        call->requestEnvelope = shown;
    if (onBeforeExecute)
        onBeforeExecute(method.name, QString::fromLocal8Bit(shown));
    node->prepareCall(intf, method, methodIndex, nullptr);

    QBuffer request(&requestBytes);
    request.open(QIODevice::ReadOnly);
    // A large answer goes to a file as it arrives: it is then held by the views as a map of that
    // file, not in the process's memory beside the trees made of it.
    SpillBuffer response;
    response.open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    node->postStream(request, response);
    response.seek(0);
    if (onAfterExecute) {
        onAfterExecute(method.name, response);
        response.seek(0);
    }
    trace::mark("soap: answer envelope received", response.size());
    const SharedBytes body = response.shared();
    // Stored before the answer is parsed: a Fault or a malformed envelope makes the converter
    // throw, and the record then still holds what came back.
    if (call)
        call->responseEnvelope = body;
    QByteArray answer = converter->processResponseUtf8(body, intf, methodIndex);
    trace::mark("soap: return text taken out of the envelope", answer.size());
    return answer;
}

} // namespace qev::soap
