/*
 * Judges a request by its URL's scheme alone; whether the file exists is not looked at.
 */
#include "platform/browser/LocalOnlyUrlInterceptor.h"

#include <QUrl>

namespace qev::browser {

bool LocalOnlyUrlInterceptor::allows(const QUrl& url) {
    return url.isLocalFile();
}

void LocalOnlyUrlInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (!allows(info.requestUrl()))
        info.block(true);
}

} // namespace qev::browser
