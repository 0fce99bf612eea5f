/*
 * Answers three kinds of session request, recognised by the root element's name, and leaves other
 * documents to the caller. The sessions sit in one hash behind a mutex, which opening and using a
 * session each hold from start to end, so worker threads can share the object. Expiry is checked
 * only when an id is used; no timer clears idle entries.
 */
#include "demo/DemoSessions.h"

#include "platform/xml/XmlNode.h"

#include <QUuid>

namespace qev::demo {
namespace {

xmlNodePtr addValue(xmlNodePtr parent, const QString& name, const QString& value) {
    xmlNodePtr node = xml::appendElement(parent, name, parent->doc);
    xml::appendText(node, value);
    return node;
}

// The text of the request's first child element of that name, or empty.
QString childText(xmlNodePtr parent, const QString& name) {
    for (xmlNodePtr child : xml::elementChildren(parent))
        if (xml::localName(child) == name)
            return xml::textContent(child).trimmed();
    return {};
}

} // namespace

DemoSessions& DemoSessions::service() {
    static DemoSessions sessions;
    return sessions;
}

QString DemoSessions::open(Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    // Making room before the insert keeps the count within kMaxSessions. The scan compares opening
    // order, not last use, so a busy session can be dropped before an idle one opened later.
    if (sessions_.size() >= kMaxSessions) {
        auto oldest = sessions_.begin();
        for (auto it = sessions_.begin(); it != sessions_.end(); ++it)
            if (it->opened < oldest->opened)
                oldest = it;
        sessions_.erase(oldest);
    }
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The running number is unique, so the order stays strict even for sessions opened at the same
    // clock reading.
    sessions_.insert(id, Session{now, 0, ++openedCount_});
    return id;
}

int DemoSessions::use(const QString& id, Clock::time_point now, bool close) {
    const std::lock_guard lock(mutex_);
    auto it = sessions_.find(id);
    if (id.isEmpty() || it == sessions_.end())
        throw SessionRefused(QStringLiteral("Unknown session '%1'").arg(id));
    // Compared before lastCall is renewed. With a limit of 300 seconds, a call exactly 300 seconds
    // after the last one still passes; a later one removes the entry, so the next try reports an
    // unknown session.
    if (now - it->lastCall > idleLimit_) {
        sessions_.erase(it);
        throw SessionRefused(QStringLiteral("The session '%1' has expired").arg(id));
    }
    it->lastCall = now;
    // Copied out because erasing the entry invalidates the iterator.
    const int calls = ++it->calls;
    if (close)
        sessions_.erase(it);
    return calls;
}

std::optional<QString> DemoSessions::answer(const xml::XmlDocument& request, Clock::time_point now) {
    xmlNodePtr root = request.root();
    const QString kind = root ? xml::localName(root) : QString();
    if (kind != QLatin1String("OpenSession") && kind != QLatin1String("SessionQuery") &&
        kind != QLatin1String("CloseSession"))
        return std::nullopt;
    xml::XmlDocument doc = xml::XmlDocument::create();
    doc.setEncoding(QStringLiteral("UTF-8"));
    xmlNodePtr response = xml::appendElement(nullptr, QStringLiteral("Response"), doc.get());
    doc.setRoot(response);
    xmlNodePtr answer = xml::appendElement(response, kind + QStringLiteral("Response"), doc.get());
    if (kind == QLatin1String("OpenSession")) {
        addValue(answer, QStringLiteral("Status"), QStringLiteral("OK"));
        addValue(answer, QStringLiteral("SessionId"), open(now));
        addValue(answer, QStringLiteral("IdleSeconds"), QString::number(idleLimit_.count()));
        return doc.toText();
    }
    const QString id = childText(root, QStringLiteral("SessionId"));
    const bool close = kind == QLatin1String("CloseSession");
    // A missing SessionId arrives as an empty id and is refused here by an exception, which drops
    // the half-built document. After an opening and two queries, closing reports Call 3.
    const int calls = use(id, now, close);
    addValue(answer, QStringLiteral("Status"), close ? QStringLiteral("Closed") : QStringLiteral("OK"));
    addValue(answer, QStringLiteral("SessionId"), id);
    addValue(answer, QStringLiteral("Call"), QString::number(calls));
    if (!close) {
        xmlNodePtr received = xml::appendElement(answer, QStringLiteral("Received"), doc.get());
        for (xmlNodePtr child : xml::elementChildren(root))
            if (xml::localName(child) != QLatin1String("SessionId"))
                xmlAddChild(received, xmlDocCopyNode(child, doc.get(), 1));
    }
    return doc.toText();
}

} // namespace qev::demo
