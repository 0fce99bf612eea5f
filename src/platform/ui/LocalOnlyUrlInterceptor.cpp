/*
 * Blocks web engine requests unless their URL has the file scheme, so data: and qrc: are refused
 * too.
 */
#include "platform/ui/LocalOnlyUrlInterceptor.h"

#include <QUrl>

namespace qev::ui {

bool LocalOnlyUrlInterceptor::allows(const QUrl& url) {
    return url.isLocalFile();
}

void LocalOnlyUrlInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (!allows(info.requestUrl()))
        info.block(true);
}

} // namespace qev::ui
