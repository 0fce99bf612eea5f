// Fuzz target: the response framing fed with arbitrary answers, in arbitrary pieces.
#include "platform/http/HttpException.h"
#include "platform/http/HttpResponseReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    // The first byte picks the line limit and the size of the pieces the answer arrives in.
    const int maxLineLength = 64 + (data[0] & 0x0f) * 1024;
    const std::size_t piece = 1 + (data[1] % 64) * (data[1] % 3 == 0 ? 97 : 1);
    const char* wire = reinterpret_cast<const char*>(data + 2);
    const std::size_t length = size - 2;

    std::size_t bodyBytes = 0;
    qev::http::HttpResponseReader reader(maxLineLength);
    reader.setBodySink([&](const char*, std::size_t n) { bodyBytes += n; });
    try {
        for (std::size_t at = 0; at < length && !reader.complete(); at += piece)
            reader.feed(wire + at, std::min(piece, length - at));
        reader.finish();
    } catch (const qev::http::HttpException&) {
        // A clear failure is a valid outcome for hostile input.
    }
    // The body is never more than what arrived.
    if (bodyBytes > length)
        std::abort();
    if (reader.complete() && reader.response().statusCode < 100)
        std::abort();
    return 0;
}
