/*
 * Ties a SOAP converter and a request node to the invocation base and keeps them in step with
 * either a plain address or a WSDL document. Both have a default, created on demand as a child,
 * and a current one, held as a raw pointer and a counted reference that must change together. A
 * WSDL view is shared with them: calls write the interface and operation into it, and the node
 * reads them back when it prepares the request. Setting a non-empty address clears the WSDL
 * location, and a non-empty location clears the address.
 */
#include "transport/NxHTTPRIO.h"

#include "platform/soap/WsdlDocument.h"
#include "platform/soap/WsdlView.h"

#include <QVariant>

namespace qev::transport {
namespace {

// Forgets a reference to a component that is already destroyed: there is nobody left to release.
template <class T> void dropDeadReference(IntfPtr<T>& ref) noexcept {
    // The union's empty destructor does not destroy ptr, so the pointer moved into it never
    // releases the dead component.
    union Holder {
        IntfPtr<T> ptr;
        explicit Holder(IntfPtr<T>&& r) : ptr(std::move(r)) {}
        ~Holder() {}
    } holder(std::move(ref));
}

} // namespace

NxHTTPRIO::NxHTTPRIO(QObject* owner) : Rio(owner) {
    currentConverter_ = defaultConverter();
    converterRef_ = IntfPtr<soap::IOPConvert>(currentConverter_);
    currentNode_ = defaultNode();
    webNodeRef_ = IntfPtr<soap::IWebNode>(currentNode_);
    finishConstruction(owner != nullptr);
}

NxHTTPRIO::~NxHTTPRIO() {
    // The signals are cut before the references go, so componentRemoved() is not entered during
    // teardown.
    unwatch(currentNode_);
    unwatch(currentConverter_);
    converterRef_.reset();
    webNodeRef_.reset();
    // Nothing may keep pointing at the view once it is gone.
    for (NxHTTPReqResp* node : {currentNode_, defaultNode_})
        if (node && node->wsdlView() == wsdlView_.get())
            node->setWsdlView(nullptr);
    for (soap::OPToSoapDomConvert* converter : {currentConverter_, defaultConverter_})
        if (converter && converter->wsdlView() == wsdlView_.get())
            converter->setWsdlView(nullptr);
    wsdlView_.reset();
}

NxHTTPReqResp* NxHTTPRIO::defaultNode() {
    if (!defaultNode_) {
        defaultNode_ = new NxHTTPReqResp(this);
        defaultNode_->setObjectName(QStringLiteral("HTTPWebNode1"));
        defaultNode_->setProperty("subComponent", QVariant(true));
    }
    return defaultNode_;
}

soap::OPToSoapDomConvert* NxHTTPRIO::defaultConverter() {
    if (!defaultConverter_) {
        defaultConverter_ = new soap::OPToSoapDomConvert(this);
        defaultConverter_->setObjectName(QStringLiteral("Converter1"));
        defaultConverter_->setProperty("subComponent", QVariant(true));
    }
    return defaultConverter_;
}

// Setting the same component twice must not connect it twice, hence the unique connection.
void NxHTTPRIO::watch(QObject* component) {
    if (component)
        connect(component, &QObject::destroyed, this, &NxHTTPRIO::componentRemoved, Qt::UniqueConnection);
}

void NxHTTPRIO::unwatch(QObject* component) {
    if (component)
        disconnect(component, &QObject::destroyed, this, &NxHTTPRIO::componentRemoved);
}

// Runs from the QObject destructor, when the derived part of the component is already gone, so the
// argument is only compared by address.
void NxHTTPRIO::componentRemoved(QObject* component) {
    if (component == static_cast<QObject*>(currentNode_)) {
        dropDeadReference(webNodeRef_);
        currentNode_ = nullptr;
    }
    if (component == static_cast<QObject*>(currentConverter_)) {
        dropDeadReference(converterRef_);
        currentConverter_ = nullptr;
    }
}

NxHTTPReqResp* NxHTTPRIO::httpWebNode() {
    if (!currentNode_) {
        currentNode_ = defaultNode();
        webNodeRef_ = IntfPtr<soap::IWebNode>(currentNode_);
    }
    return currentNode_;
}

// A node parented here that is neither the default nor the new one is deleted; another node that
// is replaced is only unwatched. Null falls back to the default node. An address on the old node
// moves to the new one if that has none, and since it goes through setUrl(), the new node then
// calls by address and not by WSDL.
void NxHTTPRIO::setHTTPWebNode(NxHTTPReqResp* node) {
    QString previousUrl;
    if (currentNode_) {
        previousUrl = currentNode_->url();
        if (currentNode_->parent() == this && currentNode_ != defaultNode_ && currentNode_ != node) {
            NxHTTPReqResp* old = currentNode_;
            // Unwatched and released before the delete, so neither the destroyed signal nor the
            // reference touches the node afterwards.
            unwatch(old);
            webNodeRef_.reset();
            currentNode_ = nullptr;
            delete old;
        }
    }
    if (currentNode_ && currentNode_ != node)
        unwatch(currentNode_);
    if (node) {
        currentNode_ = node;
        webNodeRef_ = IntfPtr<soap::IWebNode>(node);
        watch(node);
        node->setWsdlView(wsdlView_.get());
    } else {
        currentNode_ = defaultNode_;
        webNodeRef_ = currentNode_ ? IntfPtr<soap::IWebNode>(currentNode_) : IntfPtr<soap::IWebNode>();
    }
    if (currentNode_ && !previousUrl.isEmpty() && currentNode_->url().isEmpty())
        currentNode_->setUrl(previousUrl);
}

soap::OPToSoapDomConvert* NxHTTPRIO::converter() {
    if (!currentConverter_) {
        currentConverter_ = defaultConverter();
        converterRef_ = IntfPtr<soap::IOPConvert>(currentConverter_);
    }
    return currentConverter_;
}

// Ownership is handled as in setHTTPWebNode(), but null leaves no converter at all until
// converter() brings back the default.
void NxHTTPRIO::setConverter(soap::OPToSoapDomConvert* converter) {
    if (currentConverter_ && currentConverter_->parent() == this) {
        converterRef_.reset();
        if (currentConverter_ != defaultConverter_ && currentConverter_ != converter) {
            soap::OPToSoapDomConvert* old = currentConverter_;
            unwatch(old);
            currentConverter_ = nullptr;
            delete old;
        }
    }
    if (currentConverter_ && currentConverter_ != converter)
        unwatch(currentConverter_);
    currentConverter_ = converter;
    if (converter) {
        converterRef_ = IntfPtr<soap::IOPConvert>(converter);
        watch(converter);
        converter->setWsdlView(wsdlView_.get());
    } else {
        converterRef_.reset();
    }
}

QString NxHTTPRIO::url() const {
    return currentNode_ ? currentNode_->url() : QString();
}

void NxHTTPRIO::setUrl(const QString& url) {
    if (!currentNode_)
        return;
    currentNode_->setUrl(url);
    if (!url.isEmpty()) {
        // The order matters: setWsdlLocation() reaches prepareWsdl(), which hands the view to the
        // converter again, so detaching comes last. The empty location leaves the address just set
        // alone.
        setWsdlLocation(QString());
        detachWsdlView();
    }
}

void NxHTTPRIO::setWsdlLocation(const QString& location) {
    // A non-empty url() implies a current node, so the pointer below is not null.
    if (!location.isEmpty() && !url().isEmpty())
        currentNode_->setUrl(QString());
    if (wsdlDocument_ && wsdlDocumentRef_) {
        // The view must let go of the document before the reference held here is dropped.
        if (wsdlView_ && wsdlView_->wsdl() == wsdlDocument_)
            wsdlView_->setWsdl(nullptr);
        wsdlDocumentRef_.reset();
        wsdlDocument_ = nullptr;
    }
    prepareWsdl();
    if (wsdlDocument_->active())
        wsdlDocument_->deactivate();
    wsdlLocation_ = location;
    wsdlDocument_->setFileName(location);
    wsdlView_->setPort(QString());
    wsdlView_->setService(QString());
}

void NxHTTPRIO::setWsdlIOHandlerFactory(IOHandlerFactory factory) {
    wsdlIOHandlerFactory_ = std::move(factory);
    if (wsdlDocument_)
        wsdlDocument_->setIOHandlerFactory(wsdlIOHandlerFactory_);
}

// Afterwards both the document and the view exist. The view is made once and pointed at each new
// document, so the node and converter can keep their pointer to it across a change of location.
void NxHTTPRIO::prepareWsdl() {
    if (wsdlDocument_)
        return;
    wsdlDocumentRef_ = IntfPtr<soap::WsdlDocument>(new soap::WsdlDocument());
    wsdlDocument_ = wsdlDocumentRef_.get();
    wsdlDocument_->setIOHandlerFactory(wsdlIOHandlerFactory_);
    if (!wsdlView_) {
        wsdlView_ = std::make_unique<soap::WsdlView>();
        wsdlView_->setDesignMode(false);
    }
    wsdlView_->setWsdl(wsdlDocument_);
    if (currentConverter_)
        currentConverter_->setWsdlView(wsdlView_.get());
    if (currentNode_)
        currentNode_->setWsdlView(wsdlView_.get());
}

void NxHTTPRIO::detachWsdlView() {
    if (currentConverter_ && currentConverter_->wsdlView())
        currentConverter_->setWsdlView(nullptr);
    if (currentNode_ && currentNode_->wsdlView())
        currentNode_->setWsdlView(wsdlView_.get());
}

QString NxHTTPRIO::service() const {
    return wsdlView_ ? wsdlView_->service() : QString();
}

// Without a view the name is dropped, not kept for later, and a new location clears it, so the
// location has to be set first. The same holds for the port.
void NxHTTPRIO::setService(const QString& service) {
    if (wsdlView_)
        wsdlView_->setService(service);
}

QString NxHTTPRIO::port() const {
    return wsdlView_ ? wsdlView_->port() : QString();
}

void NxHTTPRIO::setPort(const QString& port) {
    if (wsdlView_)
        wsdlView_->setPort(port);
}

long NxHTTPRIO::queryInterface(const QUuid& iid, void** out) {
    const long result = Rio::queryInterface(iid, out);
    if (result == soap::S_OK_RESULT && iid == boundInterface()) {
        const soap::InvokableRegistry& registry = soap::InvokableRegistry::instance();
        const soap::InterfaceInfo* info = registry.find(iid);
        if (info && currentNode_)
            currentNode_->setSoapAction(registry.actionOf(*info, QString(), 0));
        if (info && wsdlView_)
            wsdlView_->setInterfaceInfo(info);
    }
    return result;
}

QByteArray NxHTTPRIO::invokeUtf8(const soap::InterfaceInfo& intf, int methodIndex, const QStringList& args) {
    if (wsdlView_) {
        wsdlView_->setInterfaceInfo(&intf);
        // An index out of range leaves the view's operation as it was; the base still gets the
        // index unchanged.
        if (methodIndex >= 0 && static_cast<std::size_t>(methodIndex) < intf.methods.size())
            wsdlView_->setOperation(intf.methods[static_cast<std::size_t>(methodIndex)].name);
    }
    return Rio::invokeUtf8(intf, methodIndex, args);
}

} // namespace qev::transport
