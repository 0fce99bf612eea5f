// The URL-style encoding that keeps a multi-line text on one line of the settings file.
#pragma once

#include <QString>

namespace qev::ini {

class MemoEncoding {
public:
    // The text's UTF-8 bytes (the locale's charset): letters, digits and !$'()*-.@_ as they are, a
    // blank as "+", every other byte as "%" and two upper-case hexadecimal digits.
    static QString encode(const QString& text);
    // "+" gives a blank, "%%" a percent sign, "%" and two hexadecimal digits (either case) that
    // byte; any other character is copied. A "%" with fewer than two characters after it, or with
    // two that are no hexadecimal number, raises qev::Exception. Bytes that are not valid UTF-8 are
    // windows-1250, as the Windows machines of the earlier tool wrote them.
    static QString decode(const QString& value);
};

} // namespace qev::ini
