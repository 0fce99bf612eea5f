/*
 * Builds the default Rio out of a web node and a converter that it makes and owns, and checks the
 * scheme of an address before handing it to the node.
 */
#include "platform/soap/HttpRio.h"

#include <QUrl>

namespace qev::soap {

HttpRio::HttpRio(QObject* owner)
    : Rio(owner), node_(new HttpReqResp(this)), converter_(new OPToSoapDomConvert(this)) {
    node_->setObjectName(QStringLiteral("HTTPWebNode1"));
    converter_->setObjectName(QStringLiteral("Converter1"));
    converterRef_ = IntfPtr<IOPConvert>(converter_);
    webNodeRef_ = IntfPtr<IWebNode>(node_);
    finishConstruction(owner != nullptr);
}

HttpRio::~HttpRio() {
    // References go before the owned components do.
    converterRef_.reset();
    webNodeRef_.reset();
}

void HttpRio::setUrl(const QString& url) {
    if (!url.isEmpty()) {
        const QString scheme = QUrl(url).scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            throw Exception(
                QStringLiteral("Invalid url '%1' - only supports 'http' and 'https' schemes").arg(url));
    }
    node_->setUrl(url);
}

} // namespace qev::soap
