// The default transport's remote invocation object: the base with its own converter and the
// libcurl web node.
#pragma once

#include "platform/soap/HttpReqResp.h"
#include "platform/soap/Rio.h"

namespace qev::soap {

class HttpRio : public Rio {
    Q_OBJECT
public:
    explicit HttpRio(QObject* owner = nullptr);
    ~HttpRio() override;

    HttpReqResp& httpWebNode() { return *node_; }
    OPToSoapDomConvert& converter() { return *converter_; }

    QString url() const { return node_->url(); }
    // Fails with "Invalid url '%s' - only supports 'http' and 'https' schemes" for any other scheme.
    void setUrl(const QString& url);

private:
    HttpReqResp* node_;             // owned by this object
    OPToSoapDomConvert* converter_; // owned by this object
};

} // namespace qev::soap
