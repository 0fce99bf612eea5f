/*
 * Parses an answer, saves it, renders it through a stylesheet and points the views at the two
 * files.
 */
#include "service/ResponseDisplay.h"

#include "platform/core/ClientFiles.h"
#include "platform/xml/XsltTransform.h"

namespace qev::service {

QString ResponseDisplay::answerFile() {
    return cacheFolder() + QStringLiteral("tmp.xml");
}

QString ResponseDisplay::renderingFile() {
    return cacheFolder() + QStringLiteral("tmp.html");
}

void ResponseDisplay::showUtf8(const QByteArray& answer, const QString& stylesheetPath) {
    // The assignment happens only after parsing succeeds, so a failed parse leaves the previous
    // answer document in place.
    response_ = xml::XmlDocument::parseUtf8(answer, QStringLiteral("response"));
    showParsed(stylesheetPath);
}

void ResponseDisplay::showParsed(const QString& stylesheetPath) {
    const QString folder = outputFolder_.isEmpty() ? cacheFolder() : outputFolder_;
    const QString xmlFile = folder + QStringLiteral("tmp.xml");
    // Each file is written before its view is pointed at it, so a view is never sent to a file
    // that could not be saved.
    response_.saveFile(xmlFile);
    views_.showXml(QUrl::fromLocalFile(xmlFile));

    // Read anew every time, so an edited stylesheet shows at the next send.
    stylesheet_ = xml::XmlDocument::loadFile(stylesheetPath, xml::Trust::Trusted);
    const QString htmlFile = folder + QStringLiteral("tmp.html");
    xml::transformToFile(response_, stylesheet_, htmlFile);
    views_.showHtml(QUrl::fromLocalFile(htmlFile));
}

} // namespace qev::service
