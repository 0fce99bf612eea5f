#include "history/CallBodies.h"

#include "platform/core/Exception.h"

#include <memory>
#include <zstd.h>

namespace qev::history {
namespace {

// Fast enough to stay well under a millisecond for the usual call, and the envelopes' repetition
// of the documents is found at any level.
constexpr int kLevel = 3;
constexpr int kHeaderSize = 4 * 8;

struct FreeCStream {
    void operator()(ZSTD_CStream* stream) const { ZSTD_freeCStream(stream); }
};
struct FreeDStream {
    void operator()(ZSTD_DStream* stream) const { ZSTD_freeDStream(stream); }
};

Exception damaged() {
    return Exception(QStringLiteral("The stored texts of this call are damaged"));
}

// Reads from a frame, by parts, until the caller has what it needs.
class FrameReader {
public:
    explicit FrameReader(QByteArrayView frame) : stream_(ZSTD_createDStream()) {
        input_ = {frame.data(), static_cast<size_t>(frame.size()), 0};
        if (!stream_)
            throw damaged();
    }

    void read(char* into, qint64 size) {
        ZSTD_outBuffer out{into, static_cast<size_t>(size), 0};
        while (out.pos < out.size) {
            const size_t inputBefore = input_.pos;
            const size_t outputBefore = out.pos;
            const size_t code = ZSTD_decompressStream(stream_.get(), &out, &input_);
            if (ZSTD_isError(code) || (input_.pos == inputBefore && out.pos == outputBefore))
                throw damaged();
        }
    }

private:
    std::unique_ptr<ZSTD_DStream, FreeDStream> stream_;
    ZSTD_inBuffer input_;
};

std::array<qint64, 4> readHeader(FrameReader& reader) {
    unsigned char header[kHeaderSize];
    reader.read(reinterpret_cast<char*>(header), kHeaderSize);
    std::array<qint64, 4> sizes{};
    for (int part = 0; part < 4; ++part) {
        quint64 size = 0;
        for (int byte = 7; byte >= 0; --byte)
            size = (size << 8) | header[part * 8 + byte];
        if (size > quint64(std::numeric_limits<int>::max()))
            throw damaged();
        sizes[static_cast<size_t>(part)] = static_cast<qint64>(size);
    }
    return sizes;
}

} // namespace

std::optional<QByteArray> CallBodies::compress(qint64 limit) const {
    std::unique_ptr<ZSTD_CStream, FreeCStream> stream(ZSTD_createCStream());
    if (!stream)
        return std::nullopt;
    ZSTD_CCtx_setParameter(stream.get(), ZSTD_c_compressionLevel, kLevel);
    qint64 total = kHeaderSize;
    unsigned char header[kHeaderSize];
    for (int part = 0; part < 4; ++part) {
        const auto size = static_cast<quint64>(parts[static_cast<size_t>(part)].size());
        total += static_cast<qint64>(size);
        for (int byte = 0; byte < 8; ++byte)
            header[part * 8 + byte] = static_cast<unsigned char>(size >> (8 * byte));
    }
    ZSTD_CCtx_setPledgedSrcSize(stream.get(), static_cast<unsigned long long>(total));

    QByteArray out;
    out.resize(static_cast<qsizetype>(qMin<qint64>(ZSTD_compressBound(static_cast<size_t>(total)), 1 << 20)));
    qsizetype written = 0;
    // Feeds one piece; false once the output passes the limit.
    auto feed = [&](const void* data, size_t size, ZSTD_EndDirective directive) {
        ZSTD_inBuffer in{data, size, 0};
        for (;;) {
            if (written == out.size()) {
                if (written >= limit)
                    return false;
                out.resize(qMin<qint64>(qMax<qint64>(out.size() * 2, 4096), limit + 1));
            }
            ZSTD_outBuffer buffer{out.data(), static_cast<size_t>(out.size()), static_cast<size_t>(written)};
            const size_t remaining = ZSTD_compressStream2(stream.get(), &buffer, &in, directive);
            written = static_cast<qsizetype>(buffer.pos);
            if (ZSTD_isError(remaining))
                return false;
            if (written > limit)
                return false;
            const bool done = directive == ZSTD_e_end ? remaining == 0 : in.pos == in.size;
            if (done)
                return true;
        }
    };
    if (!feed(header, kHeaderSize, ZSTD_e_continue))
        return std::nullopt;
    for (const QByteArrayView& part : parts)
        if (!feed(part.data(), static_cast<size_t>(part.size()), ZSTD_e_continue))
            return std::nullopt;
    if (!feed(nullptr, 0, ZSTD_e_end))
        return std::nullopt;
    out.resize(written);
    return out;
}

QByteArray decompressPart(QByteArrayView frame, CallPart part) {
    FrameReader reader(frame);
    const std::array<qint64, 4> sizes = readHeader(reader);
    const auto wanted = static_cast<size_t>(part);
    QByteArray skipped;
    for (size_t before = 0; before < wanted; ++before) {
        // Parts before the wanted one go through a bounded scratch buffer.
        for (qint64 left = sizes[before]; left > 0;) {
            const qint64 chunk = qMin<qint64>(left, 1 << 20);
            skipped.resize(static_cast<qsizetype>(chunk));
            reader.read(skipped.data(), chunk);
            left -= chunk;
        }
    }
    QByteArray text(static_cast<qsizetype>(sizes[wanted]), Qt::Uninitialized);
    reader.read(text.data(), text.size());
    return text;
}

std::array<QByteArray, 4> decompressAll(QByteArrayView frame) {
    FrameReader reader(frame);
    const std::array<qint64, 4> sizes = readHeader(reader);
    std::array<QByteArray, 4> texts;
    for (size_t part = 0; part < 4; ++part) {
        texts[part] = QByteArray(static_cast<qsizetype>(sizes[part]), Qt::Uninitialized);
        reader.read(texts[part].data(), texts[part].size());
    }
    return texts;
}

} // namespace qev::history
