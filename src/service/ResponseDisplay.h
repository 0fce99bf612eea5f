// Shows an answer: parses it, writes "tmp.xml", renders it through the stylesheet into "tmp.html",
// and points the two browser views at the files.
#pragma once

#include "platform/xml/XmlDocument.h"

#include <QUrl>
#include <utility>

namespace qev::service {

// The two browser views, as the window offers them.
class ResponseViews {
public:
    virtual ~ResponseViews() = default;
    virtual void showXml(const QUrl& url) = 0;
    virtual void showHtml(const QUrl& url) = 0;
};

class ResponseDisplay {
public:
    // The window's answer and stylesheet documents; both are replaced by each show(). The files go
    // into the output folder (ending with the path separator); none: the cache folder.
    ResponseDisplay(xml::XmlDocument& response, xml::XmlDocument& stylesheet, ResponseViews& views,
                    QString outputFolder = {})
        : response_(response), stylesheet_(stylesheet), views_(views),
          outputFolder_(std::move(outputFolder)) {}

    // Stops at the first failure, leaving what came after it untouched: an answer that is not XML
    // changes neither file nor view; a broken stylesheet leaves "tmp.xml" and the XML view updated.
    void showUtf8(const QByteArray& answer, const QString& stylesheetPath);
    // The same for an answer already parsed into the window's answer document.
    void showParsed(const QString& stylesheetPath);

    // In the cache folder.
    static QString answerFile();
    static QString renderingFile();

private:
    xml::XmlDocument& response_;
    xml::XmlDocument& stylesheet_;
    ResponseViews& views_;
    QString outputFolder_;
};

} // namespace qev::service
