// A document to compare: bytes already held (an answer, a stored call) or a file, and its name.
#pragma once

#include "platform/core/SharedBytes.h"

#include <QString>

namespace qev::compare {

class XmlSource {
public:
    static XmlSource fromBytes(SharedBytes bytes, QString name);
    static XmlSource fromFile(const QString& path);

    const QString& name() const { return name_; }
    bool isFile() const { return isFile_; }
    const QString& path() const { return name_; }
    const SharedBytes& bytes() const { return bytes_; }

private:
    QString name_;
    bool isFile_ = false;
    SharedBytes bytes_;
};

} // namespace qev::compare
