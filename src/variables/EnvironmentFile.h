// An environment file NAME.env: "name = value" lines, "#" comments, "secret name = value" for a value
// that is never shown. Every key is kept, whoever reads it ("address" sets the service address; other
// parts of the client read keys of their own); all of them are variables too.
#pragma once

#include "variables/VariableLayer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace qev::variables {

struct EnvironmentEntry {
    QString key;
    QString value;
    bool secret = false;
    int line = 0;
};

class EnvironmentFile {
public:
    // Reads a file. A value may hold ${env:NAME} and the built-in values, resolved as it is read.
    // Throws VariableError naming the file (and line) for a file that cannot be read, a line that is
    // not "name = value", a key set twice or a placeholder that cannot be resolved.
    static EnvironmentFile read(const QString& path);
    // The same for bytes already read; `path` names them.
    static EnvironmentFile parse(const QByteArray& bytes, const QString& path);

    // The file name less ".env".
    const QString& name() const { return name_; }
    const QString& path() const { return path_; }
    const std::vector<EnvironmentEntry>& entries() const { return entries_; }
    const EnvironmentEntry* find(const QString& key) const;
    // The value of "address", when set.
    std::optional<QString> address() const;
    // The entries as a source of values (an environment's, unless told), labelled with the file's name.
    std::shared_ptr<VariableLayer> toLayer(ValueOrigin origin = ValueOrigin::Environment) const;

private:
    QString name_;
    QString path_;
    std::vector<EnvironmentEntry> entries_;
};

// The file of an environment given as NAME or as a path: a path that names a file is taken as it is;
// otherwise NAME.env is looked for in each folder in turn. Throws VariableError listing where it looked.
QString findEnvironmentFile(const QString& nameOrPath, const QStringList& folders);

} // namespace qev::variables
