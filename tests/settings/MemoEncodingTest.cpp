// The URL-style encoding of multi-line values: the examples, both directions, both errors.
#include "platform/ini/MemoEncoding.h"
#include "platform/core/Exception.h"
#include "support/QtPrinting.h"

#include <gtest/gtest.h>

using qev::ini::MemoEncoding;

namespace {

// Each pair must hold in both directions: text encodes to exactly encoded, and encoded decodes
// back to text. Spellings that decode but are not what encode would write belong in Decoding, and
// inputs that must raise an error belong in DecodingError.
struct Pair {
    QString text;
    QString encoded;
};

// Shows a failing case by its encoded form, which stays plain ASCII even where text holds a NUL or
// a line break.
void PrintTo(const Pair& p, std::ostream* os) {
    ::PrintTo(p.encoded, os);
}

class MemoEncodingPairs : public ::testing::TestWithParam<Pair> {};

TEST_P(MemoEncodingPairs, EncodesAndDecodesBack) {
    EXPECT_EQ(MemoEncoding::encode(GetParam().text), GetParam().encoded);
    EXPECT_EQ(MemoEncoding::decode(GetParam().encoded), GetParam().text);
}

// A space becomes "+", and what lies outside the kept set becomes %XX, upper-case, per UTF-8 byte:
// "č" is C4 8D and so "%C4%8D". The long third pair lists punctuation that stays as it is; "~" is
// not among it and becomes "%7E".
INSTANTIATE_TEST_SUITE_P(Examples, MemoEncodingPairs,
                         ::testing::Values(Pair{"a b\r\nc&d", "a+b%0D%0Ac%26d"}, Pair{"", ""},
                                           Pair{"!$'()*-.@_0123456789AZaz", "!$'()*-.@_0123456789AZaz"},
                                           Pair{"<%>", "%3C%25%3E"},
                                           Pair{"+~,/:;=?#\"\t", "%2B%7E%2C%2F%3A%3B%3D%3F%23%22%09"},
                                           Pair{QString::fromUtf8("č"), "%C4%8D"},
                                           Pair{QString(QChar(0)), "%00"}));

struct Decoding {
    QString encoded;
    QString text;
};

void PrintTo(const Decoding& d, std::ostream* os) {
    ::PrintTo(d.encoded, os);
}

class MemoDecoding : public ::testing::TestWithParam<Decoding> {};

TEST_P(MemoDecoding, ReadsWhatAHandEditorMayWrite) {
    EXPECT_EQ(MemoEncoding::decode(GetParam().encoded), GetParam().text);
}

// "%%" is consumed as one literal percent before the next characters are looked at, so "%%41"
// gives "%41" and not "%A". Hex digits may be of either case, and unescaped letters outside ASCII
// pass through. In the windows-1250 cases E8 alone is no UTF-8, so it reads as "č".
INSTANTIATE_TEST_SUITE_P(Cases, MemoDecoding,
                         ::testing::Values(Decoding{"%%", "%"}, Decoding{"100%%", "100%"},
                                           Decoding{"%3c%3C%0a", "<<\n"}, Decoding{"a b", "a b"},
                                           Decoding{"++", "  "}, Decoding{"%%41", "%41"},
                                           Decoding{QString::fromUtf8("žx~"), QString::fromUtf8("žx~")},
                                           // Written on the Windows machines of the earlier tool:
                                           // windows-1250 bytes, which are no valid UTF-8.
                                           Decoding{"%E8a%9A%9E%0D%0A%C8", QString::fromUtf8("čašž\r\nČ")},
                                           Decoding{"%80%81", QString::fromUtf8("€\u0081")},
                                           // Valid UTF-8 stays UTF-8.
                                           Decoding{"%C4%8D%C5%A1", QString::fromUtf8("čš")}));

// The position in message counts from 1 and points at the percent sign that opens the broken
// escape. In "ab%%%zz" the signs at 3 and 4 form a literal percent, so the error names 5.
struct DecodingError {
    QString encoded;
    QString message;
};

void PrintTo(const DecodingError& d, std::ostream* os) {
    ::PrintTo(d.encoded, os);
}

class MemoDecodingError : public ::testing::TestWithParam<DecodingError> {};

TEST_P(MemoDecodingError, StopsWithTheErrorAndItsPosition) {
    try {
        MemoEncoding::decode(GetParam().encoded);
        // Reached only when decode returns normally; FAIL records the failure and returns without
        // throwing, so the handler below does not see it.
        FAIL() << "no error for " << GetParam().encoded.toStdString();
    } catch (const qev::Exception& e) {
        EXPECT_EQ(e.message(), GetParam().message);
    }
}

// An escape cut off by the end of the text has its own message, apart from one with wrong digits.
// "%+1" guards against a number parser that would take the plus as a sign.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemoDecodingError,
    ::testing::Values(DecodingError{"abc%4", "Error decoding URL style (%XX) encoded string at position 4"},
                      DecodingError{"abc%", "Error decoding URL style (%XX) encoded string at position 4"},
                      DecodingError{"%", "Error decoding URL style (%XX) encoded string at position 1"},
                      DecodingError{"x%G1", "Invalid URL encoded character (%G1) at position 2"},
                      DecodingError{"%1G", "Invalid URL encoded character (%1G) at position 1"},
                      DecodingError{"ab%%%zz", "Invalid URL encoded character (%zz) at position 5"},
                      DecodingError{"%+1", "Invalid URL encoded character (%+1) at position 1"}));

} // namespace
