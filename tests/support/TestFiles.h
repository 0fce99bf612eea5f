// Small file helpers for tests: read and write whole files, a stylesheet that marks its output, the
// text of an element in an XML file, and how much of a mapped file is resident.
#pragma once

#include <QByteArray>
#include <QString>

namespace qev::test {

// The whole file; "<missing>" when it cannot be read.
QByteArray readFile(const QString& path);
// Creates or replaces the file; fails the running test when it cannot.
void writeFile(const QString& path, const QByteArray& bytes);
// An XSLT stylesheet whose HTML output is the mark, a colon and the document's text.
QByteArray markingStylesheet(const QByteArray& mark);
// The text of the first element of that local name in the file, in document order; "<none>" when
// there is none.
QString elementText(const QString& file, const char* localName);
// Bytes of the process's map that holds an address which are in its memory now; -1 when no map
// holds it.
qint64 residentBytesOfMap(const void* address);

} // namespace qev::test
