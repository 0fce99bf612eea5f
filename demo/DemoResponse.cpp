/*
 * Builds the demo's answer as a libxml2 tree and hands it back as text. The request root is first
 * tested for a single child without loose text: if it passes, that child's name shapes a typed
 * answer, otherwise the whole request is copied into an echo. The time comes in from the caller,
 * so the time stamp and the period of one answer agree. Nothing is kept between calls, and the
 * request tree is only read.
 */
#include "demo/DemoResponse.h"

#include "platform/xml/XmlNode.h"

namespace qev::demo {
namespace {

constexpr int kSampleRows = 3;

// The new element takes its document from the parent, so the parent must already belong to one.
xmlNodePtr addValue(xmlNodePtr parent, const QString& name, const QString& value) {
    xmlNodePtr node = xml::appendElement(parent, name, parent->doc);
    xml::appendText(node, value);
    return node;
}

// Looks at direct children only. Indentation between elements trims to nothing and does not count,
// while CDATA counts like plain text.
bool hasOwnText(xmlNodePtr node) {
    for (xmlNodePtr c = node->children; c; c = c->next)
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) &&
            !QString::fromUtf8(reinterpret_cast<const char*>(c->content)).trimmed().isEmpty())
            return true;
    return false;
}

// A request names its type by being an envelope with exactly one child that holds fields.
xmlNodePtr requestTypeElement(xmlNodePtr root) {
    const auto children = xml::elementChildren(root);
    // Text beside or directly inside the child rules a type out: an envelope whose only child T
    // holds the text abc is echoed, while an empty T passes and gets a FieldCount of 0.
    if (children.size() != 1 || hasOwnText(root) || hasOwnText(children.front()))
        return nullptr;
    return children.front();
}

void addTypedAnswer(xmlNodePtr response, xmlNodePtr requestType, const QDateTime& now) {
    const QString type = xml::localName(requestType);
    xmlNodePtr answer = xml::appendElement(response, type + QStringLiteral("Response"), response->doc);
    addValue(answer, QStringLiteral("Status"), QStringLiteral("OK"));
    addValue(answer, QStringLiteral("Timestamp"), now.toString(Qt::ISODate));
    addValue(answer, QStringLiteral("RequestType"), type);

    const auto fields = xml::elementChildren(requestType);
    for (xmlNodePtr field : fields) {
        xmlNodePtr echo = xml::appendElement(answer, QStringLiteral("Field"), answer->doc);
        addValue(echo, QStringLiteral("Name"), xml::localName(field));
        addValue(echo, QStringLiteral("Value"), xml::textContent(field));
    }
    for (int line = 1; line <= kSampleRows; ++line) {
        xmlNodePtr row = xml::appendElement(answer, QStringLiteral("Row"), answer->doc);
        addValue(row, QStringLiteral("Line"), QString::number(line));
        addValue(row, QStringLiteral("Item"), QStringLiteral("%1 item %2").arg(type).arg(line));
        addValue(row, QStringLiteral("Quantity"), QString::number(line * 2));
        addValue(row, QStringLiteral("Amount"), QString::number(line * 12.5, 'f', 2));
    }
    xmlNodePtr summary = xml::appendElement(answer, QStringLiteral("Summary"), answer->doc);
    addValue(summary, QStringLiteral("FieldCount"), QString::number(fields.size()));
    addValue(summary, QStringLiteral("RowCount"), QString::number(kSampleRows));
    xmlNodePtr period = xml::appendElement(summary, QStringLiteral("Period"), summary->doc);
    const QDate today = now.date();
    // A month on from the first and a day back gives the month's last day whatever its length: 10
    // February 2024 yields 2024-02-01 to 2024-02-29.
    const QDate first(today.year(), today.month(), 1);
    addValue(period, QStringLiteral("From"), first.toString(Qt::ISODate));
    addValue(period, QStringLiteral("To"), first.addMonths(1).addDays(-1).toString(Qt::ISODate));
}

void addEcho(xmlNodePtr response, xmlNodePtr requestRoot, const QDateTime& now) {
    xmlNodePtr echo = xml::appendElement(response, QStringLiteral("Echo"), response->doc);
    addValue(echo, QStringLiteral("Status"), QStringLiteral("OK"));
    addValue(echo, QStringLiteral("Timestamp"), now.toString(Qt::ISODate));
    xmlNodePtr received = xml::appendElement(echo, QStringLiteral("Received"), echo->doc);
    // The deep copy is made for the answer's document, since a node can hang in only one tree and
    // the request keeps its own.
    xmlAddChild(received, xmlDocCopyNode(requestRoot, echo->doc, 1));
}

} // namespace

DemoAnswer answerRequest(const xml::XmlDocument& request, const QDateTime& now) {
    xml::XmlDocument doc = xml::XmlDocument::create();
    doc.setEncoding(QStringLiteral("UTF-8"));
    doc.setStandalone(true);
    xmlNodePtr response = xml::appendElement(nullptr, QStringLiteral("Response"), doc.get());
    doc.setRoot(response);

    DemoAnswer answer;
    xmlNodePtr requestRoot = request.root();
    if (xmlNodePtr type = requestTypeElement(requestRoot)) {
        answer.requestType = xml::localName(type);
        addTypedAnswer(response, type, now);
    } else {
        addEcho(response, requestRoot, now);
    }
    answer.document = doc.toText();
    return answer;
}

} // namespace qev::demo
