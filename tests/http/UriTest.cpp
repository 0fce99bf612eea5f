// Address parsing: the parts, the lenient split and the messages for addresses that cannot be used.
#include "platform/http/Uri.h"
#include "platform/http/HttpException.h"

#include <gtest/gtest.h>

using qev::http::HttpException;
using qev::http::Uri;

namespace {

struct GoodCase {
    const char* address;
    const char* host;
    // The port as written in the address, empty if there is none; portNumber is the one to connect
    // to, so "" goes with 80 for http.
    const char* port;
    quint16 portNumber;
    const char* target;
    // Host and port as they identify the server: the scheme's default port is dropped, so https
    // with 443 gives "h", while 8443 stays. IPv6 brackets are kept here but not in host.
    const char* authority;
    bool secure;
};

class UriGood : public ::testing::TestWithParam<GoodCase> {};

TEST_P(UriGood, Parts) {
    const GoodCase& c = GetParam();
    const Uri u = Uri::parse(QString::fromUtf8(c.address));
    EXPECT_EQ(u.host, QString::fromUtf8(c.host));
    EXPECT_EQ(u.port, QString::fromUtf8(c.port));
    EXPECT_EQ(u.portNumber(), c.portNumber);
    EXPECT_EQ(u.requestTarget(), QByteArray(c.target));
    EXPECT_EQ(u.authority(), QString::fromUtf8(c.authority));
    EXPECT_EQ(u.isSecure(), c.secure);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, UriGood,
    ::testing::Values(
        GoodCase{"http://example.org/soap/x", "example.org", "", 80, "/soap/x", "example.org", false},
        GoodCase{"HTTPS://Example.org:8443", "Example.org", "8443", 8443, "/", "Example.org:8443", true},
        GoodCase{"https://h:443/a?b=1#frag", "h", "443", 443, "/a?b=1", "h", true},
        GoodCase{"http://u:p@h:81?q", "h", "81", 81, "/?q", "h:81", false},
        GoodCase{"http://[::1]:8080/p", "::1", "8080", 8080, "/p", "[::1]:8080", false},
        GoodCase{"http://h/\xc4\x8d", "h", "", 80, "/%C4%8D", "h", false}));

// The two entry points differ on purpose in strictness: parse() throws on a space, while split()
// accepts it and the request target carries it as %20.
TEST(Uri, SpacesAreRejectedButEncodedOnSplit) {
    EXPECT_THROW(Uri::parse(QStringLiteral("http://h/a b")), HttpException);
    EXPECT_EQ(Uri::split(QStringLiteral("http://h/a b")).requestTarget(), QByteArray("/a%20b"));
}

// The message is compared in full, so rewording one in the parser means changing it here too.
struct BadCase {
    const char* address;
    const char* message;
};

class UriBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(UriBad, ClearMessage) {
    try {
        Uri::parse(QString::fromUtf8(GetParam().address));
        FAIL() << "accepted";
    } catch (const HttpException& e) {
        EXPECT_EQ(e.message().toStdString(), GetParam().message);
    }
}

// Ports must lie in 1 to 65535 and consist of digits only, which rules out 0, 99999, "8o" and also
// "+80", although many number parsers accept a sign. "h:" is an error, while "h" without a colon
// gets the default port. The line break in the last case must be rejected, because in a request it
// would start a header line of its own.
INSTANTIATE_TEST_SUITE_P(
    Addresses, UriBad,
    ::testing::Values(BadCase{"ftp://h/x",
                              "Invalid URL 'ftp://h/x': only the http and https schemes are supported"},
                      BadCase{"h/x", "Invalid URL 'h/x': only the http and https schemes are supported"},
                      BadCase{"", "Invalid URL '': only the http and https schemes are supported"},
                      BadCase{"http:///x", "Invalid URL 'http:///x': it names no host"},
                      BadCase{"http://:8080/x", "Invalid URL 'http://:8080/x': it names no host"},
                      BadCase{"http://h:99999/x", "Invalid URL 'http://h:99999/x': bad port '99999'"},
                      BadCase{"http://h:0/x", "Invalid URL 'http://h:0/x': bad port '0'"},
                      BadCase{"http://h:8o/x", "Invalid URL 'http://h:8o/x': bad port '8o'"},
                      BadCase{"http://h:/x", "Invalid URL 'http://h:/x': bad port ''"},
                      BadCase{"http://h:+80/x", "Invalid URL 'http://h:+80/x': bad port '+80'"},
                      BadCase{"http://h/x\r\nX-Evil: 1",
                              "Invalid URL 'http://h/x\r\nX-Evil: 1': it contains spaces or control "
                              "characters"}));

// split() reports the parts without judging them: an empty host, which parse() rejects, comes back
// empty beside its port and path. Without "://" the text before the colon is the host and not a
// scheme, so "host:1/p" has an empty scheme.
TEST(Uri, SplitKeepsWhatIsThere) {
    const Uri u = Uri::split(QStringLiteral("http://:8080/x"));
    EXPECT_EQ(u.host, QString());
    EXPECT_EQ(u.port, QStringLiteral("8080"));
    EXPECT_EQ(u.path, QStringLiteral("/x"));
    const Uri noScheme = Uri::split(QStringLiteral("host:1/p"));
    EXPECT_EQ(noScheme.scheme, QString());
    EXPECT_EQ(noScheme.host, QStringLiteral("host"));
}

} // namespace
