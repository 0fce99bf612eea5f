// Refuses every request of a browser view's pages that does not read a local file.
#pragma once

#include <QWebEngineUrlRequestInterceptor>

namespace qev::browser {

class LocalOnlyUrlInterceptor : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    static bool allows(const QUrl& url);
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};

} // namespace qev::browser
