// Where a text with placeholders comes from, for the messages that name a placeholder's place.
#pragma once

#include <QString>

namespace qev::variables {

class TextPlace {
public:
    // A file (or any text of several lines): a place reads "FILE, line N". A text that begins further
    // down its file gives the line it begins on.
    static TextPlace file(const QString& path, int firstLine = 1) { return TextPlace(path, true, firstLine); }
    // A field or value of one line the caller names: a place reads "NAME".
    static TextPlace field(const QString& name) { return TextPlace(name, false, 1); }

    const QString& name() const { return name_; }
    // "FILE, line 3" or "field"; a line of 0 for a field.
    QString describe(int line) const;

private:
    TextPlace(QString name, bool hasLines, int firstLine)
        : name_(std::move(name)), hasLines_(hasLines), firstLine_(firstLine) {}
    QString name_;
    bool hasLines_;
    int firstLine_;
};

} // namespace qev::variables
