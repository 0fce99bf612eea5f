// Schema fixtures written into a temporary folder, for tests that load schemas from files.
#pragma once

#include "support/QtPrinting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <cctype>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

// Readable QString values in assertion messages.

namespace qev::test {

class SchemaFiles {
public:
    SchemaFiles() { EXPECT_TRUE(dir_.isValid()); }

    QString path(const QString& relative) const { return dir_.filePath(relative); }

    // Writes text (UTF-8) to the relative path, creating folders; returns the full path.
    QString write(const QString& relative, const QByteArray& text) const {
        const QString full = path(relative);
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile file(full);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << full.toStdString();
        file.write(text);
        return full;
    }

    // A schema document around the given declarations, with xs bound to the XML Schema namespace.
    static QByteArray xsd(const QByteArray& body, const QByteArray& rootAttributes = {}) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" " +
               rootAttributes + ">\n" + body + "\n</xs:schema>\n";
    }

private:
    QTemporaryDir dir_;
};

// A case title as a parameterised test's name: letters and digits, the rest underscores.
inline std::string testNameOf(const char* title) {
    std::string name = title;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

} // namespace qev::test
