#include "support/TestFiles.h"

#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include <QFile>
#include <gtest/gtest.h>

namespace qev::test {

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray markingStylesheet(const QByteArray& mark) {
    return "<?xml version=\"1.0\"?><xsl:stylesheet version=\"1.0\" "
           "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><xsl:output method=\"html\"/>"
           "<xsl:template match=\"/\"><html><body><p>" +
           mark + ":<xsl:value-of select=\".\"/></p></body></html></xsl:template></xsl:stylesheet>";
}

namespace {
xmlNodePtr findElement(xmlNodePtr node, const QString& name) {
    if (!node)
        return nullptr;
    if (xml::localName(node) == name)
        return node;
    for (xmlNodePtr child : xml::elementChildren(node))
        if (xmlNodePtr found = findElement(child, name))
            return found;
    return nullptr;
}
} // namespace

QString elementText(const QString& file, const char* localName) {
    const auto doc = xml::XmlDocument::loadFile(file);
    xmlNodePtr found = findElement(doc.root(), QString::fromUtf8(localName));
    return found ? xml::textContent(found) : QStringLiteral("<none>");
}

} // namespace qev::test
