/*
 * Loads a WSDL document from a file or over http(s) and answers each query by walking its tree
 * anew. The lookups follow the document's own links: a service holds ports, a port names a
 * binding, and the binding lists operations with their SOAP actions. A step that finds nothing
 * yields a null node or an empty list, so a broken chain ends in an empty answer, not an
 * exception. Exceptions come from activate(), which has to run before the queries.
 */
#include "platform/soap/WsdlDocument.h"

#include "platform/http/HttpClient.h"
#include "platform/http/SocketIOHandler.h"
#include "platform/xml/XmlNode.h"

#include <QBuffer>

namespace qev::soap {
namespace {

constexpr char kWsdlNs[] = "http://schemas.xmlsoap.org/wsdl/";
constexpr char kSoapBindingNs[] = "http://schemas.xmlsoap.org/wsdl/soap/";
constexpr char kSoap12BindingNs[] = "http://schemas.xmlsoap.org/wsdl/soap12/";

// Compares the namespace URI, not the prefix, so a document may bind the namespace to whatever
// prefix it likes.
bool is(xmlNodePtr node, const char* nsUri, const char* local) {
    return xml::localName(node) == QLatin1String(local) && xml::namespaceUri(node) == QLatin1String(nsUri);
}

bool isSoapBinding(xmlNodePtr node, const char* local) {
    return is(node, kSoapBindingNs, local) || is(node, kSoap12BindingNs, local);
}

// A null parent gives an empty list; this lets the queries nest named() inside wsdlChildren()
// without a check at each level.
std::vector<xmlNodePtr> wsdlChildren(xmlNodePtr parent, const char* local) {
    std::vector<xmlNodePtr> out;
    if (!parent)
        return out;
    for (xmlNodePtr c : xml::elementChildren(parent))
        if (is(c, kWsdlNs, local))
            out.push_back(c);
    return out;
}

// The match is case-sensitive and the first node in document order wins when names repeat.
xmlNodePtr named(const std::vector<xmlNodePtr>& nodes, const QString& name) {
    for (xmlNodePtr n : nodes)
        if (xml::attribute(n, "name") == name)
            return n;
    return nullptr;
}

// "tns:OrderBinding" gives "OrderBinding"; a name without a colon comes back whole.
QString localPart(const QString& qname) {
    return qname.section(QLatin1Char(':'), -1);
}

bool isHttpAddress(const QString& location) {
    return location.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           location.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

} // namespace

WsdlDocument::WsdlDocument() {
    finishConstruction(false);
}

WsdlDocument::~WsdlDocument() = default;

QByteArray WsdlDocument::fetch(const QString& userName, const QString& password, const QString& proxy) const {
    http::HttpClient client;
    client.setIOHandler(ioHandlerFactory_ ? ioHandlerFactory_() : std::make_unique<http::SocketIOHandler>());
    client.request().username = userName;
    client.request().password = password;
    if (!proxy.isEmpty()) {
        const qsizetype colon = proxy.lastIndexOf(QLatin1Char(':'));
        // "proxyhost:3128" gives server "proxyhost" and port 3128. Without a colon, or with a port
        // that is no number up to 65535, the port is 0.
        client.proxyParams().server = colon > 0 ? proxy.left(colon) : proxy;
        client.proxyParams().port = colon > 0 ? static_cast<quint16>(proxy.mid(colon + 1).toUShort()) : 0;
    }
    QByteArray bytes;
    QBuffer response(&bytes);
    response.open(QIODevice::WriteOnly);
    client.get(fileName_, response);
    return bytes;
}

void WsdlDocument::activate(const QString& userName, const QString& password, const QString& proxy) {
    // A loaded document stays even after setFileName(); deactivate() has to come first for another
    // one to load.
    if (active())
        return;
    if (fileName_.isEmpty())
        throw xml::XmlError(QStringLiteral("No WSDL location was given"));
    xml::XmlDocument doc = isHttpAddress(fileName_)
                               ? xml::XmlDocument::parse(fetch(userName, password, proxy), fileName_)
                               : xml::XmlDocument::loadFile(fileName_);
    if (!doc.root() || !is(doc.root(), kWsdlNs, "definitions"))
        throw xml::XmlError(
            QStringLiteral("'%1' is not a WSDL document: its root is not a WSDL definitions element")
                .arg(fileName_));
    // Stored only once the root has been checked, so a failed load leaves the object inactive and
    // the next call tries again.
    xml_ = std::move(doc);
}

QStringList WsdlDocument::services() const {
    QStringList out;
    for (xmlNodePtr s : wsdlChildren(xml_.root(), "service"))
        out << xml::attribute(s, "name");
    return out;
}

QStringList WsdlDocument::ports(const QString& service) const {
    QStringList out;
    for (xmlNodePtr p : wsdlChildren(named(wsdlChildren(xml_.root(), "service"), service), "port"))
        out << xml::attribute(p, "name");
    return out;
}

QString WsdlDocument::bindingOf(const QString& service, const QString& port) const {
    xmlNodePtr p = named(wsdlChildren(named(wsdlChildren(xml_.root(), "service"), service), "port"), port);
    if (!p)
        return {};
    const QString binding = localPart(xml::attribute(p, "binding"));
    // The name is returned only when the document itself declares such a binding, so a dangling
    // reference reads as empty.
    return named(wsdlChildren(xml_.root(), "binding"), binding) ? binding : QString();
}

QString WsdlDocument::soapActionOf(const QString& binding, const QString& operation, int index) const {
    int seen = 0;
    for (xmlNodePtr op : wsdlChildren(named(wsdlChildren(xml_.root(), "binding"), binding), "operation")) {
        // The count advances only on a matching name, because || skips its right side otherwise.
        // For Get, Put, Get and index 1, the first Get compares 0 with 1 and is passed over, Put
        // is not counted, and the second Get compares 1 with 1 and is taken.
        if (xml::attribute(op, "name") != operation || seen++ != index)
            continue;
        for (xmlNodePtr c : xml::elementChildren(op))
            if (isSoapBinding(c, "operation"))
                return xml::attribute(c, "soapAction");
        return {};
    }
    return {};
}

QString WsdlDocument::soapAddressOf(const QString& service, const QString& port) const {
    xmlNodePtr p = named(wsdlChildren(named(wsdlChildren(xml_.root(), "service"), service), "port"), port);
    if (!p)
        return {};
    for (xmlNodePtr c : xml::elementChildren(p))
        if (isSoapBinding(c, "address"))
            return xml::attribute(c, "location");
    return {};
}

} // namespace qev::soap
