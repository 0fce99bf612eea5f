// The demo service's sessions, for chained calls: <OpenSession/> opens one and answers its id;
// <SessionQuery><SessionId>ID</SessionId>...</SessionQuery> needs an open one; <CloseSession> ends it.
// An unknown, closed or expired id is refused (the service answers a SOAP Fault).
#pragma once

#include "platform/core/Exception.h"
#include "platform/xml/XmlDocument.h"

#include <QHash>
#include <QString>
#include <chrono>
#include <mutex>
#include <optional>

namespace qev::demo {

// A session request the service refuses; the message becomes the faultstring.
class SessionRefused : public Exception {
public:
    using Exception::Exception;
};

// How long a session lives without a call, and the most open at once (the oldest goes first).
inline constexpr std::chrono::seconds kSessionIdleLimit{300};
inline constexpr int kMaxSessions = 10000;

class DemoSessions {
public:
    using Clock = std::chrono::steady_clock;

    explicit DemoSessions(std::chrono::seconds idleLimit = kSessionIdleLimit) : idleLimit_(idleLimit) {}

    // The response document of a session request, or nothing for a document that is none.
    // Throws SessionRefused for a request naming no open session.
    std::optional<QString> answer(const xml::XmlDocument& request, Clock::time_point now);

    // The sessions of the running service.
    static DemoSessions& service();

private:
    struct Session {
        Clock::time_point lastCall;
        int calls = 0;
        quint64 opened = 0;
    };
    QString open(Clock::time_point now);
    // The session's calls so far, this one counted; refuses an unknown or expired id.
    int use(const QString& id, Clock::time_point now, bool close);

    std::chrono::seconds idleLimit_;
    std::mutex mutex_;
    QHash<QString, Session> sessions_;
    quint64 openedCount_ = 0;
};

} // namespace qev::demo
