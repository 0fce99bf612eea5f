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
    // A failed assertion returns from this function only; the caller carries on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The mark is pasted in unescaped, so it must be valid inside XML. With "V1" and a document whose
// text is "abc", the paragraph reads "V1:abc".
QByteArray markingStylesheet(const QByteArray& mark) {
    return "<?xml version=\"1.0\"?><xsl:stylesheet version=\"1.0\" "
           "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><xsl:output method=\"html\"/>"
           "<xsl:template match=\"/\"><html><body><p>" +
           mark + ":<xsl:value-of select=\".\"/></p></body></html></xsl:template></xsl:stylesheet>";
}

namespace {
// Checks a node before its children, depth first, which gives document order. A null root simply
// yields null.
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

qint64 residentBytesOfMap(const void* address) {
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    const auto at = reinterpret_cast<quintptr>(address);
    bool inMap = false;
    // The file reports no size, so it is read until a read gives nothing.
    for (QByteArray line = smaps.readLine(); !line.isEmpty(); line = smaps.readLine()) {
        // A map's first line: "start-end perms offset device inode path".
        const qsizetype dash = line.indexOf('-');
        const qsizetype space = line.indexOf(' ');
        // Tells a map's first line from the counters below it: its first dash comes before its
        // first space.
        if (dash > 0 && space > dash && !line.startsWith("Rss:") && line.at(0) != ' ') {
            bool ok1 = false, ok2 = false;
            const quintptr start = line.left(dash).toULongLong(&ok1, 16);
            const quintptr end = line.mid(dash + 1, space - dash - 1).toULongLong(&ok2, 16);
            if (ok1 && ok2) {
                // The end address is exclusive, so an address on the border of two adjoining maps
                // belongs to the second.
                inMap = start <= at && at < end;
                continue;
            }
        }
        // The figure covers the whole map and is given in kB: "Rss: 132 kB" returns 135168.
        if (inMap && line.startsWith("Rss:"))
            return line.mid(4).trimmed().split(' ').at(0).toLongLong() * 1024;
    }
    return -1;
}

} // namespace qev::test
