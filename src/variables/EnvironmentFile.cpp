/*
 * Turns the lines of an environment file into a list of entries whose values are already resolved.
 * read() checks the size and hands the bytes to parse(), which uses the path only for names and
 * messages. Entries stay in file order; find() searches them one by one and toLayer() copies them
 * into a layer for variable lookup. findEnvironmentFile() comes before all this and turns what the
 * user gave into a path for read().
 */
#include "variables/EnvironmentFile.h"

#include "variables/PlaceholderText.h"
#include "variables/VariableError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qev::variables {

namespace {

// An environment is a short file of settings; a larger one is refused rather than read whole.
constexpr qint64 kMaxEnvironmentBytes = 1 << 20;

// Accepts the same characters as a placeholder name, so each key can be written as a placeholder.
// A colon is refused, as it marks prefixes there.
bool isKey(QStringView key) {
    if (key.isEmpty())
        return false;
    for (QChar c : key) {
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.'))
            return false;
    }
    return true;
}

} // namespace

EnvironmentFile EnvironmentFile::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw VariableError(
            QStringLiteral("Cannot read the environment %1: %2").arg(path, file.errorString()));
    if (file.size() > kMaxEnvironmentBytes)
        throw VariableError(
            QStringLiteral("The environment %1 is larger than %2 bytes, the most the client reads")
                .arg(path)
                .arg(kMaxEnvironmentBytes));
    return parse(file.readAll(), path);
}

EnvironmentFile EnvironmentFile::parse(const QByteArray& bytes, const QString& path) {
    EnvironmentFile environment;
    environment.path_ = path;
    environment.name_ = QFileInfo(path).fileName();
    if (environment.name_.endsWith(QLatin1String(".env")))
        environment.name_.chop(4);
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    // A CRLF file needs no special care: trimming each line removes the carriage return left by
    // the split.
    const QStringList lines = QString::fromUtf8(view).split(u'\n');
    const VariableSources noValues; // only ${env:NAME} and the built-ins
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNumber = i + 1;
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const auto fail = [&](const QString& what) {
            throw VariableError(QStringLiteral("%1, line %2: %3").arg(path).arg(lineNumber).arg(what));
        };
        // The first equals sign divides the line, so a value may hold more of them: "query = a=b"
        // has the value "a=b".
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            fail(QStringLiteral("expected \"name = value\" or \"secret name = value\""));
        EnvironmentEntry entry;
        entry.line = lineNumber;
        QString key = line.left(equals).trimmed();
        // The word counts as a marker only with a space after it: "secret token = x" sets the
        // secret "token", while "secret = x" and "secretary = x" set plain keys of those names.
        if (key.startsWith(QLatin1String("secret")) && key.size() > 6 && key[6].isSpace()) {
            entry.secret = true;
            key = key.mid(7).trimmed();
        }
        if (!isKey(key))
            fail(QStringLiteral("\"%1\" is not a name (a name holds letters, digits, '_', '-' and '.')")
                     .arg(key));
        if (const EnvironmentEntry* earlier = environment.find(key))
            fail(QStringLiteral("%1 is set twice (first on line %2)").arg(key).arg(earlier->line));
        entry.key = key;
        QString value = line.mid(equals + 1).trimmed();
        // One enclosing pair of quotes is dropped, which lets a value keep spaces at its ends. The
        // size test keeps a lone quote as it is, and quotes further inside are left alone.
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        // Earlier entries are not offered as sources, so a placeholder naming another key of this
        // file is undefined and throws.
        entry.value = PlaceholderText::parse(value, TextKind::Plain, TextPlace::file(path, lineNumber))
                          .resolve(noValues);
        environment.entries_.push_back(std::move(entry));
    }
    return environment;
}

// The pointer leads into entries_ and is valid only as long as this object lives unchanged.
const EnvironmentEntry* EnvironmentFile::find(const QString& key) const {
    for (const EnvironmentEntry& entry : entries_) {
        if (entry.key == key)
            return &entry;
    }
    return nullptr;
}

std::optional<QString> EnvironmentFile::address() const {
    if (const EnvironmentEntry* entry = find(QStringLiteral("address")))
        return entry->value;
    return std::nullopt;
}

std::shared_ptr<VariableLayer> EnvironmentFile::toLayer(ValueOrigin origin) const {
    auto layer = std::make_shared<VariableLayer>(origin, QFileInfo(path_).fileName());
    for (const EnvironmentEntry& entry : entries_)
        layer->set(entry.key, entry.value, entry.secret);
    return layer;
}

QString findEnvironmentFile(const QString& nameOrPath, const QStringList& folders) {
    // An existing file wins over the folders, so a file "test" in the current folder hides every
    // "test.env". A directory of that name does not.
    if (QFileInfo(nameOrPath).isFile())
        return nameOrPath;
    QStringList tried;
    for (const QString& folder : folders) {
        // The ending is added whatever the name: "test.env" is looked for here as "test.env.env".
        const QString path = QDir(folder).filePath(nameOrPath + QStringLiteral(".env"));
        if (QFileInfo(path).isFile())
            return path;
        tried.append(path);
    }
    if (tried.isEmpty())
        throw VariableError(QStringLiteral("No environment %1: no such file").arg(nameOrPath));
    throw VariableError(QStringLiteral("No environment %1: neither a file of that name nor %2")
                            .arg(nameOrPath, tried.join(", ")));
}

} // namespace qev::variables
