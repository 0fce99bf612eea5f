/*
 * Writes the request envelope as plain text and reads the answer through a libxml2 tree. On the
 * way out, arguments are checked for characters XML forbids and then escaped into one element per
 * registered parameter. On the way back, the envelope, its header entries and a possible Fault are
 * dealt with in that order before the return value is looked for. Failures leave as exceptions, a
 * Fault as RemotableException. The converter's options, encoding and WSDL view play no part in
 * either direction.
 */
#include "platform/soap/SoapConverter.h"

#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

namespace qev::soap {
namespace {

constexpr char kSoapEnvNs[] = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr char kSoapEncNs[] = "http://schemas.xmlsoap.org/soap/encoding/";
constexpr char kXsdNs[] = "http://www.w3.org/2001/XMLSchema";
constexpr char kXsiNs[] = "http://www.w3.org/2001/XMLSchema-instance";

// Character data as XML requires it, so the receiving parser gets the text back unchanged
// (a CR would otherwise be normalised away).
void appendEscaped(QByteArray& out, const QByteArray& utf8) {
    out.reserve(out.size() + utf8.size() + 16);
    for (const char c : utf8) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            out += c;
        }
    }
}

// A request text with a character XML does not allow (a Ctrl-Z left at the end of an old file,
// a vertical tab from a word processor) would make the envelope ill-formed; it is refused before
// anything is sent, naming the character and where it stands in the text.
void checkXmlCharacters(const QString& text) {
    qsizetype line = 1, column = 1;
    for (qsizetype i = 0; i < text.size(); ++i, ++column) {
        const QChar c = text.at(i);
        // A valid surrogate pair is one character: the index moves by two units but the column by
        // one. A surrogate without its partner falls through to the refusal below.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate() || !xml::isXmlCharacter(c.unicode()))
            throw Exception(
                QStringLiteral("The request holds the character U+%1 at line %2, column %3, which XML does "
                               "not allow; it was not sent")
                    .arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0'))
                    .arg(line)
                    .arg(column));
        // A CR followed by LF is not counted here, since the LF is counted on the next turn; CRLF
        // thus makes one new line, as a lone CR or a lone LF does.
        if (c == u'\n' || (c == u'\r' && (i + 1 == text.size() || text.at(i + 1) != u'\n'))) {
            ++line;
            column = 0;
        }
    }
}

// Compares without regard to case and ignores spaces around the listed names: with
// "Result;Return", an element named "return" matches.
bool isReturnName(const QString& local, const QString& returnNames) {
    const auto names = returnNames.split(u';', Qt::SkipEmptyParts);
    for (const auto& name : names)
        if (local.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The element whose "id" matches, among the children of start and then of each ancestor.
xmlNodePtr findById(xmlNodePtr start, const QString& id) {
    // Climbs from start towards the root and ends at the document node, which is not an element.
    // Called with the response element, it therefore also finds the siblings of that element in
    // the Body, where multi-reference values stand. The nearest level wins; deeper descendants of
    // a sibling are not searched.
    for (xmlNodePtr level = start; level && level->type == XML_ELEMENT_NODE; level = level->parent)
        for (xmlNodePtr c : xml::elementChildren(level))
            if (xml::hasAttribute(c, "id") && xml::attribute(c, "id") == id)
                return c;
    return nullptr;
}

// The value as UTF-8: the text of a lone text node as the tree holds it, else the markup inside.
QByteArray valueOfUtf8(xmlNodePtr element) {
    xmlNodePtr only = element->children;
    if (!only)
        return {};
    // The parser has already resolved the escapes in this text, so an element holding "&lt;a/&gt;"
    // yields "<a/>". An element with a real child element goes on to be serialised instead.
    if (!only->next && (only->type == XML_TEXT_NODE || only->type == XML_CDATA_SECTION_NODE))
        return QByteArray(reinterpret_cast<const char*>(only->content));
    QByteArray markup;
    for (xmlNodePtr c = element->children; c; c = c->next)
        markup += xml::nodeXmlUtf8(c);
    return markup;
}

QString valueOf(xmlNodePtr element) {
    return QString::fromUtf8(valueOfUtf8(element));
}

// Parts are matched by local name in any case, whatever their prefix. A missing part stays empty
// and a repeated one keeps its last value. The detail goes through valueOf because it may hold
// child elements, whose markup is kept.
[[noreturn]] void throwFault(xmlNodePtr fault) {
    QString code, text, actor, detail;
    for (xmlNodePtr c : xml::elementChildren(fault)) {
        const QString name = xml::localName(c).toLower();
        if (name == QLatin1String("faultcode"))
            code = xml::textContent(c);
        else if (name == QLatin1String("faultstring"))
            text = xml::textContent(c);
        else if (name == QLatin1String("faultactor"))
            actor = xml::textContent(c);
        else if (name == QLatin1String("detail"))
            detail = valueOf(c);
    }
    throw RemotableException(text, code, actor, detail);
}

// No header entry is processed by this converter, so one that demands to be understood has to fail
// the call. The attribute is matched by local name under any prefix; "1" and "true" count as set,
// while "0" and "false" let the entry be ignored.
void checkHeaderEntries(xmlNodePtr header) {
    for (xmlNodePtr entry : xml::elementChildren(header)) {
        for (xmlAttrPtr a = entry->properties; a; a = a->next) {
            if (xmlStrcmp(a->name, BAD_CAST "mustUnderstand") != 0)
                continue;
            // libxml2 returns a string the caller must free, hence the copy into a QString first.
            // It is null for an empty attribute value, which fromUtf8 turns into an empty string.
            xmlChar* raw = xmlNodeListGetString(entry->doc, a->children, 1);
            const QString value = QString::fromUtf8(reinterpret_cast<const char*>(raw)).trimmed();
            xmlFree(raw);
            if (value == QLatin1String("1") || value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                throw Exception(
                    QStringLiteral(
                        "Soap header %1 with attribute 'mustUnderstand' set to true was not handled")
                        .arg(xml::localName(entry)));
        }
    }
}

} // namespace

OPToSoapDomConvert::OPToSoapDomConvert(QObject* owner) : QObject(owner) {
    finishConstruction(owner != nullptr);
}

QByteArray OPToSoapDomConvert::makeRequest(const InterfaceInfo& intf, int methodIndex,
                                           const QStringList& args) {
    const auto& registry = InvokableRegistry::instance();
    const MethodInfo& method = intf.methods.at(static_cast<std::size_t>(methodIndex));
    const QByteArray ns = registry.namespaceOf(intf).toUtf8();
    const QByteArray operation = registry.methodExternalName(intf, method.name).toUtf8();

    QByteArray out;
    // Without an encoding named here a parser assumes UTF-8, so everything appended must be UTF-8,
    // as the toUtf8 calls ensure.
    out += "<?xml version=\"1.0\"?>";
    out += "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"";
    out += kSoapEnvNs;
    out += "\" xmlns:xsd=\"";
    out += kXsdNs;
    out += "\" xmlns:xsi=\"";
    out += kXsiNs;
    out += "\" xmlns:SOAP-ENC=\"";
    out += kSoapEncNs;
    out += "\"><SOAP-ENV:Body SOAP-ENV:encodingStyle=\"";
    out += kSoapEncNs;
    out += "\"><NS1:" + operation + " xmlns:NS1=\"";
    appendEscaped(out, ns);
    out += "\">";
    // Covers every argument, even those beyond the parameter list that the next loop leaves out.
    for (const QString& arg : args)
        checkXmlCharacters(arg);
    // Arguments pair with parameters by position. With names "a" and "b" and the single argument
    // "1", "a" holds 1 and "b" is sent as an empty element. Names go in unescaped, so registered
    // ones must be valid XML names.
    for (int i = 0; i < method.paramNames.size(); ++i) {
        const QByteArray param = method.paramNames.at(i).toUtf8();
        out += '<' + param + " xsi:type=\"xsd:string\">";
        appendEscaped(out, i < args.size() ? args.at(i).toUtf8() : QByteArray());
        out += "</" + param + '>';
    }
    out += "</NS1:" + operation + "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    return out;
}

QString OPToSoapDomConvert::processResponse(const QByteArray& body, const InterfaceInfo& intf,
                                            int methodIndex) {
    return QString::fromUtf8(processResponseUtf8(body, intf, methodIndex));
}

QByteArray OPToSoapDomConvert::processResponseUtf8(const SharedBytes& body, const InterfaceInfo& intf, int) {
    // The nodes used below belong to this document and end with it, so the result has to leave as
    // copied bytes, never as a node.
    const xml::XmlDocument doc = xml::XmlDocument::parse(body);
    xmlNodePtr envelope = doc.root();
    if (!envelope)
        throw Exception(QStringLiteral("Invalid SOAP Response"));
    if (xml::localName(envelope) != QLatin1String("Envelope") ||
        xml::namespaceUri(envelope) != QLatin1String(kSoapEnvNs))
        throw Exception(QStringLiteral("DocumentElement %1:%2 expected, %3:%4 found")
                            .arg(QLatin1String(kSoapEnvNs), QStringLiteral("Envelope"),
                                 xml::namespaceUri(envelope), xml::localName(envelope)));
    if (!envelope->children)
        throw Exception(QStringLiteral("Invalid SOAP request"));

    // Only the local names of these children are compared. A second Header or Body is refused, and
    // other elements are passed over.
    xmlNodePtr header = nullptr;
    xmlNodePtr bodyElement = nullptr;
    for (xmlNodePtr child : xml::elementChildren(envelope)) {
        const QString name = xml::localName(child);
        if (name == QLatin1String("Header")) {
            if (header)
                throw Exception(QStringLiteral("Invalid SOAP response"));
            header = child;
        } else if (name == QLatin1String("Body")) {
            if (bodyElement)
                throw Exception(QStringLiteral("Invalid SOAP response"));
            bodyElement = child;
        }
    }
    // Runs before the Body is read, so an entry that must be understood is reported even when the
    // Body holds a Fault.
    if (header)
        checkHeaderEntries(header);
    xmlNodePtr response = xml::firstElementChild(bodyElement);
    if (!response)
        return {};
    if (xml::localName(response) == QLatin1String("Fault"))
        throwFault(response);

    // A lone child is the result whatever its name. Among several, the first in document order
    // with a listed return name is taken; with none, or with no children at all, the call throws.
    const auto children = xml::elementChildren(response);
    xmlNodePtr result = nullptr;
    if (children.size() == 1) {
        result = children.front();
    } else {
        for (xmlNodePtr c : children) {
            if (isReturnName(xml::localName(c), intf.returnNames)) {
                result = c;
                break;
            }
        }
    }
    if (!result)
        throw Exception(QStringLiteral("SOAP Response Packet: result element expected, received \"%1\"")
                            .arg(xml::nodeXml(response)));
    // In rpc/encoded answers the value may stand elsewhere: href="#1" leads to the element with
    // id="1". One step is followed, and when no such id is found the referring element itself is
    // read.
    const QString href = xml::attribute(result, "href");
    if (href.startsWith(u'#')) {
        if (xmlNodePtr target = findById(response, href.mid(1)))
            result = target;
    }
    return valueOfUtf8(result);
}

} // namespace qev::soap
