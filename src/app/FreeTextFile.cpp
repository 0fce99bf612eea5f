/*
 * Moves the free text between the page and a file the user picks. open() notes the encoding it
 * found, save() encodes with it, and both update the dialog folder. A cancelled dialog changes
 * nothing, and failures leave as exceptions that carry the message to show.
 */
#include "app/FreeTextFile.h"

#include "platform/core/ClientFiles.h"
#include "platform/core/Exception.h"
#include "platform/core/Prompter.h"
#include "platform/ini/FileReplacer.h"
#include "platform/ui/Memo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qev::app {

QString folderOf(const QString& file) {
    // absolutePath() ends with a slash only for the root: "/home/a/x.xml" gives "/home/a/", while
    // "/x.xml" stays "/" and does not become "//".
    QString folder = QFileInfo(file).absolutePath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

FreeTextFile::FreeTextFile(ui::Memo& text) : text_(text) {
    dialog_.folder = documentsFolder();
}

void FreeTextFile::open() {
    const auto chosen = Prompter::current().askOpenFile({fileFilter(), dialog_.folder, {}});
    if (!chosen)
        return;
    QFile file(*chosen);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2")
                            .arg(QDir::toNativeSeparators(*chosen), file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll() returns whatever it got, so a read that broke off shows only here. The page,
    // encoding and folder are still unchanged at this point.
    if (file.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("Cannot read file \"%1\". %2")
                            .arg(QDir::toNativeSeparators(*chosen), file.errorString()));
    // Files from the Windows machines of the earlier tool are windows-1250; "Save" writes the text
    // back in the encoding it came in.
    text::DecodedFile decoded = text::decodeRequestFile(bytes);
    text_.setText(decoded.text);
    encoding_ = decoded.encoding;
    dialog_.folder = folderOf(*chosen);
}

void FreeTextFile::save() {
    const auto chosen = Prompter::current().askSaveFile({fileFilter(), dialog_.folder, {}});
    if (!chosen)
        return;
    dialog_.folder = folderOf(*chosen);
    // Encoding comes before the file is touched: text that does not fit the encoding leaves the
    // old file intact.
    const text::EncodedFile encoded = text::encodeFile(text_.text(), encoding_);
    if (!encoded.error.isEmpty())
        throw Exception(QStringLiteral("Cannot write file \"%1\". The text is not saved: %2.")
                            .arg(QDir::toNativeSeparators(*chosen), encoded.error));
    // A new file takes the place of the old one only once it is whole on disk.
    const QString failure = ini::tryReplaceFileContents(*chosen, encoded.bytes);
    // Success is a null string; an empty but non-null message still counts as a failure.
    if (!failure.isNull())
        throw Exception(
            QStringLiteral("Cannot write file \"%1\". %2").arg(QDir::toNativeSeparators(*chosen), failure));
}

} // namespace qev::app
