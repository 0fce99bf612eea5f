// Fuzz target: the decoding of a memo value from the settings file, and the round trip of any
// text through the encoding.
#include "platform/core/Exception.h"
#include "platform/ini/MemoEncoding.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        (void)qev::ini::MemoEncoding::decode(text);
    } catch (const qev::Exception&) {
        // A broken value is refused with a message.
    }
    // Whatever a tester typed comes back as it was, and is written as one line.
    const QString encoded = qev::ini::MemoEncoding::encode(text);
    if (encoded.contains(u'\n') || encoded.contains(u'\r'))
        std::abort();
    if (qev::ini::MemoEncoding::decode(encoded) != text)
        std::abort();
    return 0;
}
