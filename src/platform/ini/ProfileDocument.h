// The settings file held in memory: read once, changed value by value, written back once.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringView>

#include <vector>

namespace qev::ini {

// The format and the rules of reading and writing are those of ProfileFile, value for value: a
// series of writes followed by bytes() gives exactly the bytes that the same writes made one at a
// time on the file would leave in it.
//
// Names compare without regard to case, non-ASCII letters included (Unicode case folding, as
// QString's case-insensitive comparison does). The bytes of a name or a value that are not valid
// UTF-8 are read as windows-1250, the text of the Windows machines the earlier tool ran on; every
// name and value is written as UTF-8, and the bytes of lines that are not written stay as they are.
class ProfileDocument {
    struct Block;

public:
    // The keys of one section, found once for reading many of them; the rules of ProfileDocument's
    // own readString, readInteger and contains. Valid while the document is not changed.
    class Section {
    public:
        QString readString(QStringView key, const QString& defaultValue) const;
        int readInteger(QStringView key, int defaultValue) const;
        bool contains(QStringView key) const;

    private:
        friend class ProfileDocument;
        explicit Section(const Block* block) : block_(block) {}
        const QByteArray* keyLine(QStringView key) const;
        const Block* block_; // nullptr for a section that is not in the file
    };

    // An empty file.
    ProfileDocument();
    explicit ProfileDocument(const QByteArray& bytes);

    // Reads the file once. A file that does not exist gives an empty document; one that exists but
    // cannot be read gives an empty document that refuses save(), so that its values are not lost.
    static ProfileDocument read(const QString& path);

    // The value, or the default when the section or the key is missing.
    QString readString(QStringView section, QStringView key, const QString& defaultValue) const;
    // A decimal value with an optional sign, or hexadecimal after "0x" or "0X"; anything else,
    // a number outside the int range included, gives the default.
    int readInteger(QStringView section, QStringView key, int defaultValue) const;
    bool contains(QStringView section, QStringView key) const;
    Section section(QStringView name) const;
    bool containsSection(QStringView name) const;

    // Names that cannot be written as one line are refused with false and change nothing.
    [[nodiscard]] bool writeString(QStringView section, QStringView key, const QString& value);
    [[nodiscard]] bool writeInteger(QStringView section, QStringView key, int value);

    QByteArray bytes() const;
    // Replaces the file's content atomically (temporary file, flush to disk, rename). A failure
    // raises "Unable to write to <path>" and leaves the file as it was.
    void save(const QString& path) const;

    // The integer rule of readInteger applied to a text.
    static bool parseInteger(QStringView text, int& value);

private:
    struct Line {
        QByteArray text; // without its line break
        QByteArray eol;  // "", "\n" or "\r\n"
    };
    // A section: its header line and the lines up to the next header.
    struct Block {
        Line header;
        std::vector<Line> body;
        // The first line of each key, by its case-folded name; only for the first block of a name.
        QHash<QString, int> keys;
        int lastFilled = -1; // last non-blank line of the body; -1 for the header
    };

    // Gives the file's last line its line break, before a new section follows it.
    void endLastLine();

    bool byteOrderMark_ = false;
    bool readable_ = true;
    QByteArray eol_;
    std::vector<Line> preamble_; // lines before the first section
    std::vector<Block> blocks_;
    QHash<QString, int> sections_; // the first block of each case-folded section name
};

} // namespace qev::ini
