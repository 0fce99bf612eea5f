/*
 * Takes the request text out of a SOAP call and builds the envelopes that answer it, on libxml2
 * trees. Reading goes down one level at a time, from Envelope to Body to the call to its
 * parameter, and a level that does not match ends in UnreadableCall. Answers and faults both start
 * from the same skeleton, hang their content under its Body and serialise the document at the end.
 * Node pointers belong to their document and are valid only while it lives.
 */
#include "demo/DemoEnvelope.h"

#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

namespace qev::demo {
namespace {

using xml::XmlDocument;

const xmlChar* u(const char* s) {
    return reinterpret_cast<const xmlChar*>(s);
}

// Compares the namespace URI and not the prefix, so a caller may bind any prefix to the SOAP
// namespace.
bool isSoapElement(xmlNodePtr node, const char* local) {
    return xml::localName(node) == QLatin1String(local) &&
           xml::namespaceUri(node) == QLatin1String(kSoapEnvelopeNs);
}

// Looks at direct children only and returns the first match, or null if there is none.
xmlNodePtr soapChild(xmlNodePtr parent, const char* local) {
    for (xmlNodePtr child : xml::elementChildren(parent))
        if (isSoapElement(child, local))
            return child;
    return nullptr;
}

// Envelope and Body in the usual shape of an rpc/encoded SOAP 1.1 answer.
struct EnvelopeSkeleton {
    // Owns the tree; the raw pointers below point into it and must not be used after the skeleton
    // is gone.
    XmlDocument doc = XmlDocument::create();
    xmlNsPtr soapEnv = nullptr;
    xmlNsPtr xsi = nullptr;
    xmlNodePtr body = nullptr;

    explicit EnvelopeSkeleton(bool encoded) {
        doc.setEncoding(QStringLiteral("UTF-8"));
        xmlNodePtr envelope = xmlNewDocNode(doc.get(), nullptr, u("Envelope"), nullptr);
        doc.setRoot(envelope);
        // A namespace declaration needs a node to sit on, so the element is created without one
        // and then put into the namespace it declares itself.
        soapEnv = xmlNewNs(envelope, u(kSoapEnvelopeNs), u("SOAP-ENV"));
        xmlSetNs(envelope, soapEnv);
        // No pointer is kept: the prefix is needed only inside the attribute value "xsd:string"
        // that responseEnvelope writes.
        xmlNewNs(envelope, u("http://www.w3.org/2001/XMLSchema"), u("xsd"));
        xsi = xmlNewNs(envelope, u("http://www.w3.org/2001/XMLSchema-instance"), u("xsi"));
        xmlNewNs(envelope, u(kSoapEncodingNs), u("SOAP-ENC"));
        body = xmlNewChild(envelope, soapEnv, u("Body"), nullptr);
        if (encoded)
            xmlNewNsProp(body, soapEnv, u("encodingStyle"), u(kSoapEncodingNs));
    }
};

// Unqualified child: xmlNewChild would let it inherit the parent's namespace.
xmlNodePtr appendTextElement(xmlNodePtr parent, const char* name, const QString& text) {
    // Created without content, because libxml2 would read entity references in a content argument;
    // the text is added separately.
    xmlNodePtr node = xmlAddChild(parent, xmlNewDocNode(parent->doc, nullptr, u(name), nullptr));
    xml::appendText(node, text);
    return node;
}

} // namespace

QString readRequestText(const QByteArray& envelopeBytes) {
    // Declared outside the try block, as the nodes used further down live in it.
    XmlDocument doc;
    try {
        doc = XmlDocument::parse(envelopeBytes, QStringLiteral("request"));
    } catch (const xml::XmlError& e) {
        // Turned into UnreadableCall so that callers handle bad XML and a wrong envelope alike.
        throw UnreadableCall(QStringLiteral("The request is not readable XML: %1").arg(e.message()));
    }
    xmlNodePtr envelope = doc.root();
    if (!isSoapElement(envelope, "Envelope"))
        throw UnreadableCall(
            QStringLiteral("The request is not a SOAP 1.1 envelope: %1:Envelope expected, %2:%3 found")
                .arg(QLatin1String(kSoapEnvelopeNs), xml::namespaceUri(envelope), xml::localName(envelope)));
    xmlNodePtr body = soapChild(envelope, "Body");
    if (!body)
        throw UnreadableCall(QStringLiteral("The envelope has no Body"));
    // Only the first element in Body is considered as the call.
    xmlNodePtr call = xml::firstElementChild(body);
    if (xml::localName(call) != QLatin1String("PrepareResponse") ||
        xml::namespaceUri(call) != QLatin1String(kServiceNs))
        throw UnreadableCall(QStringLiteral("The Body holds no call of PrepareResponse in the namespace %1")
                                 .arg(QLatin1String(kServiceNs)));
    for (xmlNodePtr parameter : xml::elementChildren(call))
        if (xml::localName(parameter) == QLatin1String("ARequest"))
            return xml::textContent(parameter);
    throw UnreadableCall(QStringLiteral("The PrepareResponse call has no ARequest parameter"));
}

QByteArray responseEnvelope(const QString& responseDocument) {
    EnvelopeSkeleton skeleton(true);
    xmlNodePtr response = xmlAddChild(
        skeleton.body, xmlNewDocNode(skeleton.doc.get(), nullptr, u("PrepareResponseResponse"), nullptr));
    // NS1 is declared on the answer element itself, while its "return" child stays unqualified.
    xmlSetNs(response, xmlNewNs(response, u(kServiceNs), u("NS1")));
    xmlNodePtr result = appendTextElement(response, "return", responseDocument);
    xmlNewNsProp(result, skeleton.xsi, u("type"), u("xsd:string"));
    return skeleton.doc.toBytes();
}

QByteArray faultEnvelope(const QString& faultCode, const QString& faultString) {
    EnvelopeSkeleton skeleton(false);
    // Fault is in the envelope's namespace, but SOAP 1.1 wants its faultcode and faultstring
    // unqualified. A prefix inside faultCode has to be one the skeleton declares, such as
    // SOAP-ENV.
    xmlNodePtr fault = xmlNewChild(skeleton.body, skeleton.soapEnv, u("Fault"), nullptr);
    appendTextElement(fault, "faultcode", faultCode);
    appendTextElement(fault, "faultstring", faultString);
    return skeleton.doc.toBytes();
}

} // namespace qev::demo
