// The response framing on its own: every case fed whole and byte by byte.
#include "platform/http/HttpResponseReader.h"
#include "platform/http/HttpException.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

using qev::http::HttpException;
using qev::http::HttpResponseReader;

namespace {

struct FramingCase {
    // Becomes the last part of the gtest test name, so it has to be unique in the list and hold
    // only letters, digits and underscores.
    const char* name;
    std::string wire;
    bool peerCloses; // the connection ends after the bytes
    int maxLineLength;
    std::optional<std::string> body; // expected body, or
    std::string error;               // the start of the expected message
    // Stands last with a default so that a case expecting 200 can leave it out; InterimContinue
    // sets 201.
    int status = 200;
};

// What one run of the reader left behind. An empty error means that nothing was thrown and the
// answer was whole; body can hold bytes that were delivered before a failure.
struct Outcome {
    std::string body;
    std::string error;
    int status = 0;
    bool complete = false;
};

// Plays the network's part: cuts the wire bytes into pieces, feeds them until the reader has a
// whole answer, then reports the close if the case has one. Failures end up in the returned error,
// so the caller can compare them like any other result.
Outcome runCase(const FramingCase& c, std::size_t piece) {
    Outcome o;
    HttpResponseReader reader(c.maxLineLength);
    // The sink may be called several times for one answer, so it appends. With one-byte pieces the
    // body arrives in fragments and is joined here.
    reader.setBodySink([&](const char* d, std::size_t n) { o.body.append(d, n); });
    try {
        // Stops as soon as the answer is complete. In ContentLengthShortLie fed bytewise, the loop
        // ends after "abc" and "defgh" is never fed; fed whole, the reader itself has to leave the
        // surplus out of the body. An empty wire skips the loop, and only the close is reported.
        for (std::size_t at = 0; at < c.wire.size() && !reader.complete(); at += piece)
            reader.feed(c.wire.data() + at, std::min(piece, c.wire.size() - at));
        // The close is reported even when the answer is already complete, so finish() must not
        // throw then. Without a close, a reader still waiting for bytes is turned into the error
        // "incomplete", which no case expects and which therefore fails the test.
        if (c.peerCloses)
            reader.finish();
        else if (!reader.complete())
            o.error = "incomplete";
    } catch (const HttpException& e) {
        o.error = e.message().toStdString();
    }
    // Read after the catch, so the reader has to stay readable after it has thrown.
    o.status = reader.response().statusCode;
    o.complete = reader.complete();
    return o;
}

// Twice the limit of 100 used by the three PastMaxLineLength cases, so a single header value,
// header name or reason phrase is enough to exceed it.
const std::string kLong(200, 'a');

class FramingTest : public ::testing::TestWithParam<FramingCase> {};

TEST_P(FramingTest, WholeAndBytewise) {
    const FramingCase& c = GetParam();
    // A piece one longer than the wire delivers everything in one call, 1 splits each CRLF and
    // each number, and 7 cuts at places unrelated to the line ends. All three elements must have
    // the type std::size_t, or the type of the braced list could not be deduced.
    for (const std::size_t piece : {c.wire.size() + 1, std::size_t{1}, std::size_t{7}}) {
        SCOPED_TRACE(piece);
        const Outcome o = runCase(c, piece);
        // A body that is present means the case must succeed, even when it is "" as in
        // ContentLengthZero; only std::nullopt marks an expected failure.
        if (c.body) {
            EXPECT_EQ(o.error, "");
            EXPECT_EQ(o.body, *c.body);
            EXPECT_EQ(o.status, c.status);
            EXPECT_TRUE(o.complete);
        } else {
            // rfind with position 0 can match only at the start, which makes this a prefix test. A
            // case can thus give just "Malformed HTTP answer" and leave the rest of the message
            // free. An empty expected error would match everything, so each failing case names a
            // text.
            EXPECT_EQ(o.error.rfind(c.error, 0), 0u) << "got: " << o.error;
        }
    }
}

// In Chunked, "5;ext=1" announces the 5 bytes "hello" and "6" the 6 bytes " world"; the extension
// and the trailer must not reach the body. Chunk sizes are hexadecimal, so in ChunkedCutOff "10"
// asks for 16 bytes and only 3 come. The two Overflow cases use numbers too large for 64 bits,
// which must be reported and not wrap round to a small length. InterimContinue expects the 100
// answer to be skipped and the 201 to be returned.
INSTANTIATE_TEST_SUITE_P(
    Answers, FramingTest,
    ::testing::Values(
        FramingCase{
            "ContentLength", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, 16384, "hello", {}},
        FramingCase{
            "ContentLengthZero", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false, 16384, "", {}},
        FramingCase{"Chunked",
                    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhello\r\n"
                    "6\r\n world\r\n0\r\nTrailer: x\r\n\r\n",
                    false,
                    16384,
                    "hello world",
                    {}},
        FramingCase{"CloseDelimited",
                    "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n<a/>more",
                    true,
                    16384,
                    "<a/>more",
                    {}},
        FramingCase{"Http10CloseDelimited", "HTTP/1.0 200 OK\r\n\r\nbody", true, 16384, "body", {}},
        FramingCase{"InterimContinue",
                    "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok",
                    false,
                    16384,
                    "ok",
                    {},
                    201},
        FramingCase{"ContentLengthShortLie",
                    "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdefgh",
                    true,
                    16384,
                    "abc",
                    {}},
        FramingCase{"ContentLengthLongLie", "HTTP/1.1 200 OK\r\nContent-Length: 30\r\n\r\nabc", true, 16384,
                    std::nullopt, "The server closed the connection before the whole answer had arrived"},
        FramingCase{"ChunkSizeOverflow",
                    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFFFF\r\nx", true,
                    16384, std::nullopt, "Malformed HTTP answer: invalid chunk size"},
        FramingCase{"ChunkedCutOff", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc", true,
                    16384, std::nullopt,
                    "The server closed the connection before the whole answer had arrived"},
        FramingCase{"ContentLengthOverflow",
                    "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", true, 16384,
                    std::nullopt, "Malformed HTTP answer"},
        FramingCase{"HeaderLinePastMaxLineLength", "HTTP/1.1 200 OK\r\nX-Long: " + kLong + "\r\n\r\n", true,
                    100, std::nullopt,
                    "A header line of the answer is longer than the limit of 100 characters"},
        FramingCase{"HeaderNamePastMaxLineLength", "HTTP/1.1 200 OK\r\n" + kLong + ": x\r\n\r\n", true, 100,
                    std::nullopt, "A header line of the answer is longer than the limit of 100 characters"},
        FramingCase{"StatusLinePastMaxLineLength", "HTTP/1.1 200 " + kLong + "\r\n\r\n", true, 100,
                    std::nullopt, "The answer's status line is longer than the limit of 100 characters"},
        FramingCase{"NotHttp", "SSH-2.0-OpenSSH_9.2\r\n", true, 16384, std::nullopt,
                    "The answer is not HTTP: it does not begin with an HTTP status line"},
        FramingCase{"NotHttpHtml", "<html><body>hello</body></html>", true, 16384, std::nullopt,
                    "The answer is not HTTP"},
        FramingCase{"BadStatusCode", "HTTP/1.1 2x0 OK\r\n\r\n", true, 16384, std::nullopt,
                    "The answer is not HTTP"},
        FramingCase{"TwoDigitStatus", "HTTP/1.1 20 OK\r\nContent-Length: 0\r\n\r\n", true, 16384,
                    std::nullopt, "The answer is not HTTP: the status code 20 is not a three-digit number"},
        FramingCase{"ClosedInHeaders", "HTTP/1.1 200 OK\r\nContent-Le", true, 16384, std::nullopt,
                    "The server closed the connection before the whole answer had arrived"},
        FramingCase{"NothingAtAll", "", true, 16384, std::nullopt,
                    "The server closed the connection without answering"},
        FramingCase{"TwoContentLengths",
                    "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", true, 16384,
                    std::nullopt, "Malformed HTTP answer"}),
    [](const auto& info) { return std::string(info.param.name); });

// No sink is set, as the length of 0 leaves no body to deliver. The lookup uses another letter
// case than the wire, so names must match without regard to case. A repeated header keeps both
// values in order, and the header block has neither the status line nor the closing blank line.
TEST(HttpResponseReader, KeepsStatusAndHeaderLinesInOrder) {
    HttpResponseReader reader(16384);
    const std::string wire = "HTTP/1.0 404 Not Found\r\nContent-Type: text/html; charset=x\r\n"
                             "Set-Cookie: a=1\r\nSet-Cookie: b=2\r\nContent-Length: 0\r\n\r\n";
    reader.feed(wire.data(), wire.size());
    // Stops the test here if the answer is not whole, since the checks below would then only
    // report follow-up failures.
    ASSERT_TRUE(reader.complete());
    const auto& r = reader.response();
    EXPECT_EQ(r.statusLine(), QStringLiteral("HTTP/1.0 404 Not Found"));
    EXPECT_EQ(r.header(QStringLiteral("content-type")), QStringLiteral("text/html; charset=x"));
    EXPECT_EQ(r.headerValues(QStringLiteral("Set-Cookie")), (QStringList{"a=1", "b=2"}));
    EXPECT_EQ(r.headerBlock(), QStringLiteral("Content-Type: text/html; charset=x\r\nSet-Cookie: a=1\r\n"
                                              "Set-Cookie: b=2\r\nContent-Length: 0\r\n"));
}

// An exception from the sink has to pass through feed() with its own message, so that a caller
// sees "disk full" and not a framing error.
TEST(HttpResponseReader, SinkFailureLeavesTheReader) {
    HttpResponseReader reader(16384);
    reader.setBodySink([](const char*, std::size_t) { throw HttpException(QStringLiteral("disk full")); });
    const std::string wire = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc";
    try {
        reader.feed(wire.data(), wire.size());
        FAIL() << "no exception";
    } catch (const HttpException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("disk full"));
    }
}

} // namespace
