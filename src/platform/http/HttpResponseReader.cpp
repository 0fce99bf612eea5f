/*
 * Turns the bytes of an HTTP answer into an HttpResponse and passes its body on piece by piece,
 * leaving the parsing to http_parser. feed() runs the parser, whose static callbacks find the
 * reader through parser_.data and fill response_ or call the sink. Callbacks do not throw through
 * the C parser: they store the error and return -1, and checkResult() throws once the parser has
 * returned. finish() has to follow when the connection ends, because a body without a stated
 * length is complete only then. Once complete_ is set, both calls do nothing.
 */
#include "platform/http/HttpResponseReader.h"

#include "platform/http/HttpException.h"

namespace qev::http {

namespace {
HttpResponseReader* self(http_parser* p) {
    return static_cast<HttpResponseReader*>(p->data);
}
// "HTTP/1.1 200 " before the reason phrase.
constexpr qsizetype kStatusLinePrefix = 13;
} // namespace

HttpResponseReader::HttpResponseReader(int maxLineLength) : maxLineLength_(maxLineLength) {
    http_parser_init(&parser_, HTTP_RESPONSE);
    // The parser keeps a bare pointer to this object, so the reader must stay where it was built;
    // a copied parser would call back into the first object.
    parser_.data = this;
    http_parser_settings_init(&settings_);
    settings_.on_message_begin = &HttpResponseReader::onMessageBegin;
    settings_.on_status = &HttpResponseReader::onStatus;
    settings_.on_header_field = &HttpResponseReader::onHeaderField;
    settings_.on_header_value = &HttpResponseReader::onHeaderValue;
    settings_.on_headers_complete = &HttpResponseReader::onHeadersComplete;
    settings_.on_body = &HttpResponseReader::onBody;
    settings_.on_message_complete = &HttpResponseReader::onMessageComplete;
}

// The -1 makes the parser stop with a general callback error; the text kept here is what
// checkResult() reports instead.
int HttpResponseReader::fail(QString message) {
    error_ = std::move(message);
    return -1;
}

// Stores the name and value gathered so far as one header line. With both empty, as in an answer
// without header lines, nothing is added.
void HttpResponseReader::flushHeader() {
    if (!field_.isEmpty() || !value_.isEmpty())
        response_.headers.append({QString::fromLatin1(field_), QString::fromLatin1(value_).trimmed()});
    field_.clear();
    value_.clear();
    inValue_ = false;
}

// Runs again for the answer that follows an interim one, so header lines of a 100 Continue do not
// mix with those of the final answer.
int HttpResponseReader::onMessageBegin(http_parser* p) {
    auto* r = self(p);
    r->response_ = HttpResponse{};
    r->statusStarted_ = false;
    r->statusLength_ = 0;
    r->field_.clear();
    r->value_.clear();
    r->inValue_ = false;
    return 0;
}

int HttpResponseReader::onStatus(http_parser* p, const char* at, std::size_t len) {
    auto* r = self(p);
    r->statusStarted_ = true;
    // The reason phrase may come in several pieces, so its length is summed over the calls. With a
    // limit of 100, 13 + 87 passes and 13 + 88 fails.
    r->statusLength_ += static_cast<qsizetype>(len);
    if (kStatusLinePrefix + r->statusLength_ > r->maxLineLength_)
        return r->fail(QStringLiteral("The answer's status line is longer than the limit of %1 characters "
                                      "(MaxLineLength)")
                           .arg(r->maxLineLength_));
    r->response_.reasonPhrase += QString::fromLatin1(at, static_cast<qsizetype>(len));
    return 0;
}

int HttpResponseReader::onHeaderField(http_parser* p, const char* at, std::size_t len) {
    auto* r = self(p);
    // Trailer lines of a chunked body never change how the answer is read (no cookie, no
    // content type); the parser still bounds their size.
    if (r->headersComplete_)
        return 0;
    // A name piece after a value begins a new header line; after another name piece it continues
    // the same name. "Content-" and "Type", split between two reads, so join into one field.
    if (r->inValue_)
        r->flushHeader();
    r->field_.append(at, static_cast<qsizetype>(len));
    if (r->field_.size() + 2 > r->maxLineLength_)
        return r->fail(QStringLiteral("A header line of the answer is longer than the limit of %1 characters "
                                      "(MaxLineLength)")
                           .arg(r->maxLineLength_));
    return 0;
}

int HttpResponseReader::onHeaderValue(http_parser* p, const char* at, std::size_t len) {
    auto* r = self(p);
    if (r->headersComplete_)
        return 0;
    // Set even for an empty piece, so that a line without a value is still stored when the next
    // name begins.
    r->inValue_ = true;
    r->value_.append(at, static_cast<qsizetype>(len));
    // Name, ": " and value count together: with a limit of 100, a 10-character name leaves 88 for
    // the value.
    if (r->field_.size() + 2 + r->value_.size() > r->maxLineLength_)
        return r->fail(QStringLiteral("A header line of the answer is longer than the limit of %1 characters "
                                      "(MaxLineLength)")
                           .arg(r->maxLineLength_));
    return 0;
}

int HttpResponseReader::onHeadersComplete(http_parser* p) {
    auto* r = self(p);
    // No further name follows the last header line, so it has to be stored here.
    r->flushHeader();
    // The parser takes any number up to 999; a status has three digits.
    if (p->status_code < 100 || p->status_code > 999)
        return r->fail(
            QStringLiteral("The answer is not HTTP: the status code %1 is not a three-digit number")
                .arg(p->status_code));
    r->response_.statusCode = static_cast<int>(p->status_code);
    r->response_.versionMajor = p->http_major;
    r->response_.versionMinor = p->http_minor;
    // Stays false after an interim answer, so the header callbacks go on collecting for the answer
    // that follows.
    if (p->status_code >= 200)
        r->headersComplete_ = true;
    // 1: the answer has no body (the parser's convention for HEAD).
    return r->noBody_ && p->status_code >= 200 ? 1 : 0;
}

int HttpResponseReader::onBody(http_parser* p, const char* at, std::size_t len) {
    auto* r = self(p);
    if (!r->sink_)
        return 0;
    try {
        r->sink_(at, len);
    } catch (...) {
        r->sinkError_ = std::current_exception();
        return -1;
    }
    return 0;
}

int HttpResponseReader::onMessageComplete(http_parser* p) {
    auto* r = self(p);
    // An interim answer (100 Continue and the like) is followed by the real one.
    if (p->status_code >= 100 && p->status_code < 200)
        return 0;
    r->complete_ = true;
    // Pausing makes http_parser_execute() return at this point, so later bytes are not parsed as
    // another answer. checkResult() accepts HPE_PAUSED for this reason.
    http_parser_pause(p, 1);
    return 0;
}

// The stored errors are looked at first: the parser knows only that a callback failed, and its own
// text would hide the cause.
void HttpResponseReader::checkResult() {
    if (sinkError_)
        std::rethrow_exception(std::exchange(sinkError_, nullptr));
    if (!error_.isEmpty())
        throw HttpException(error_);
    const auto err = static_cast<http_errno>(parser_.http_errno);
    if (err == HPE_OK || err == HPE_PAUSED)
        return;
    if (err == HPE_INVALID_EOF_STATE)
        throw HttpException(
            QStringLiteral("The server closed the connection before the whole answer had arrived"));
    // No status line was recognised: input beginning with "S", for example, fails on its first
    // byte with HPE_INVALID_CONSTANT. The same codes later in an answer get the general message
    // below.
    if (!statusStarted_ && response_.statusCode == 0 && !headersComplete_ &&
        (err == HPE_INVALID_CONSTANT || err == HPE_INVALID_VERSION || err == HPE_INVALID_STATUS ||
         err == HPE_STRICT || err == HPE_LF_EXPECTED))
        throw HttpException(
            QStringLiteral("The answer is not HTTP: it does not begin with an HTTP status line"));
    // The parser reports an oversized chunk size as a bad length.
    if (err == HPE_INVALID_CONTENT_LENGTH && headersComplete_ && (parser_.flags & F_CHUNKED))
        throw HttpException(QStringLiteral("Malformed HTTP answer: invalid chunk size"));
    if (err == HPE_HEADER_OVERFLOW)
        throw HttpException(
            QStringLiteral("The answer's header lines are larger than the parser's limit of %1 bytes")
                .arg(HTTP_MAX_HEADER_SIZE));
    throw HttpException(
        QStringLiteral("Malformed HTTP answer: %1").arg(QString::fromLatin1(http_errno_description(err))));
}

void HttpResponseReader::feed(const char* data, std::size_t size) {
    // An empty piece must not reach the parser, which takes a length of 0 as the end of the
    // connection.
    if (complete_ || size == 0)
        return;
    anyInput_ = true;
    http_parser_execute(&parser_, &settings_, data, size);
    checkResult();
}

void HttpResponseReader::finish() {
    if (complete_)
        return;
    if (!anyInput_)
        throw HttpException(QStringLiteral("The server closed the connection without answering"));
    // Length 0 announces the end of input: a body that runs to the close is completed, while an
    // answer cut off midway gives HPE_INVALID_EOF_STATE.
    http_parser_execute(&parser_, &settings_, nullptr, 0);
    checkResult();
    // Reached without a parser error when only an interim answer came, since the parser then stood
    // between two messages.
    if (!complete_)
        throw HttpException(
            QStringLiteral("The server closed the connection before the whole answer had arrived"));
}

} // namespace qev::http
