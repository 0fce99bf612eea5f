/*
 * Makes a source from bytes or from a path; the path doubles as the name and is not opened here.
 */
#include "compare/XmlSource.h"

namespace qev::compare {

XmlSource XmlSource::fromBytes(SharedBytes bytes, QString name) {
    XmlSource source;
    source.name_ = std::move(name);
    source.bytes_ = std::move(bytes);
    return source;
}

XmlSource XmlSource::fromFile(const QString& path) {
    XmlSource source;
    source.name_ = path;
    source.isFile_ = true;
    return source;
}

} // namespace qev::compare
