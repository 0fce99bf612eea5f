/*
 * Stores the four texts of a call as one zstd frame: a header with their lengths, then the texts
 * one after another. Compression works with a trained dictionary or without one, and gives up once
 * the output passes a limit. For reading, the frame itself names the dictionary it needs;
 * FrameReader looks that up, decodes the header and then delivers the parts. A frame can only be
 * decoded from its start, so parts are read in order and unwanted earlier ones are decoded and
 * dropped.
 */
#include "history/CallBodies.h"

#include "platform/core/Exception.h"

#include <limits>
#define ZDICT_STATIC_LINKING_ONLY
#include <zdict.h>
#include <zstd.h>

namespace qev::history {
namespace {

// Without a dictionary (the first calls of a file, and large answers are the same in any file):
// fast, and the envelopes' repetition of the documents is found at any level.
constexpr int kLevel = 3;
// With one, a call is a few kilobytes: a higher level takes a quarter off its frame and still well
// under a millisecond.
constexpr int kDictionaryLevel = 9;
// Four lengths of eight bytes, 32 in all. Writer and reader both depend on it, so a change makes
// existing frames unreadable.
constexpr int kHeaderSize = 4 * 8;
constexpr size_t kDictionaryCapacity = 64 * 1024;

// These deleters let unique_ptr free the C objects of zstd on every way out, early returns and
// exceptions included.
struct FreeCStream {
    void operator()(ZSTD_CStream* stream) const { ZSTD_freeCStream(stream); }
};
struct FreeDStream {
    void operator()(ZSTD_DStream* stream) const { ZSTD_freeDStream(stream); }
};
struct FreeCDict {
    void operator()(ZSTD_CDict* dictionary) const { ZSTD_freeCDict(dictionary); }
};
struct FreeDDict {
    void operator()(ZSTD_DDict* dictionary) const { ZSTD_freeDDict(dictionary); }
};

Exception damaged() {
    return Exception(QStringLiteral("The stored texts of this call are damaged"));
}

// Writes each length with its lowest byte first, whatever the machine's byte order: 300 is 0x012C
// and becomes 2C 01 followed by six zero bytes.
std::array<unsigned char, kHeaderSize> header(const std::array<QByteArrayView, 4>& parts) {
    std::array<unsigned char, kHeaderSize> bytes{};
    for (size_t part = 0; part < 4; ++part) {
        const auto size = static_cast<quint64>(parts[part].size());
        for (size_t byte = 0; byte < 8; ++byte)
            bytes[part * 8 + byte] = static_cast<unsigned char>(size >> (8 * byte));
    }
    return bytes;
}

} // namespace

// Held through a shared pointer, so copies of a CallDictionary share the costly compiled forms.
struct CallDictionary::Compiled {
    QByteArray content;
    quint32 id = 0;
    std::unique_ptr<ZSTD_CDict, FreeCDict> compress;
    std::unique_ptr<ZSTD_DDict, FreeDDict> decompress;
};

std::optional<CallDictionary> CallDictionary::fromContent(QByteArray content) {
    const unsigned id = ZDICT_getDictID(content.constData(), static_cast<size_t>(content.size()));
    // zstd reports 0 for content that is not a proper dictionary. Frames refer to their dictionary
    // by this id, and 0 there means none, so such content is refused.
    if (id == 0)
        return std::nullopt;
    auto compiled = std::make_shared<Compiled>();
    compiled->content = std::move(content);
    compiled->id = id;
    const auto size = static_cast<size_t>(compiled->content.size());
    // The level is fixed in the compiled dictionary, which is why compress() sets a level only
    // when it has no dictionary.
    compiled->compress.reset(ZSTD_createCDict(compiled->content.constData(), size, kDictionaryLevel));
    compiled->decompress.reset(ZSTD_createDDict(compiled->content.constData(), size));
    if (!compiled->compress || !compiled->decompress)
        return std::nullopt;
    CallDictionary dictionary;
    dictionary.compiled_ = std::move(compiled);
    return dictionary;
}

std::optional<CallDictionary> CallDictionary::train(const std::vector<QByteArray>& packedCalls) {
    QByteArray samples;
    std::vector<size_t> sizes;
    // The trainer wants all samples in one buffer and their sizes in the same order: calls of 3000
    // and 5000 bytes make 8000 bytes with the sizes 3000 and 5000.
    for (const QByteArray& call : packedCalls) {
        samples += call;
        sizes.push_back(static_cast<size_t>(call.size()));
    }
    QByteArray content(static_cast<qsizetype>(kDictionaryCapacity), Qt::Uninitialized);
    const size_t made = ZDICT_trainFromBuffer(content.data(), kDictionaryCapacity, samples.constData(),
                                              sizes.data(), static_cast<unsigned>(sizes.size()));
    // Too few or too small samples make the training fail; the caller then gets no dictionary
    // instead of an exception.
    if (ZDICT_isError(made))
        return std::nullopt;
    // The capacity is an upper bound, and the trainer returns the size it really used.
    content.resize(static_cast<qsizetype>(made));
    return fromContent(std::move(content));
}

quint32 CallDictionary::id() const {
    return compiled_->id;
}

const QByteArray& CallDictionary::content() const {
    return compiled_->content;
}

QByteArray CallBodies::packed() const {
    const std::array<unsigned char, kHeaderSize> head = header(parts);
    QByteArray bytes(reinterpret_cast<const char*>(head.data()), kHeaderSize);
    for (const QByteArrayView& part : parts)
        bytes += part;
    return bytes;
}

// The limit counts compressed bytes, and a frame of exactly that size still passes. An empty
// result means the limit was passed or zstd failed.
std::optional<QByteArray> CallBodies::compress(qint64 limit, const CallDictionary* dictionary) const {
    std::unique_ptr<ZSTD_CStream, FreeCStream> stream(ZSTD_createCStream());
    if (!stream)
        return std::nullopt;
    if (dictionary)
        ZSTD_CCtx_refCDict(stream.get(), dictionary->compiled().compress.get());
    else
        ZSTD_CCtx_setParameter(stream.get(), ZSTD_c_compressionLevel, kLevel);
    const std::array<unsigned char, kHeaderSize> head = header(parts);
    qint64 total = kHeaderSize;
    for (const QByteArrayView& part : parts)
        total += part.size();
    // Must equal the number of bytes fed below, header included, or zstd reports an error when the
    // frame ends.
    ZSTD_CCtx_setPledgedSrcSize(stream.get(), static_cast<unsigned long long>(total));

    QByteArray out;
    // Starts with the worst-case size but at most 1 MiB, so a large call does not reserve its full
    // bound at once.
    out.resize(static_cast<qsizetype>(qMin<qint64>(ZSTD_compressBound(static_cast<size_t>(total)), 1 << 20)));
    qsizetype written = 0;
    // Feeds one piece; false once the output passes the limit.
    auto feed = [&](const void* data, size_t size, ZSTD_EndDirective directive) {
        ZSTD_inBuffer in{data, size, 0};
        for (;;) {
            if (written == out.size()) {
                if (written >= limit)
                    return false;
                // Growth stops one byte past the limit, so that excess can be noticed: with a
                // limit of 10000 the buffer reaches 10001 bytes, and filling the last one makes
                // written exceed the limit.
                out.resize(qMin<qint64>(qMax<qint64>(out.size() * 2, 4096), limit + 1));
            }
            ZSTD_outBuffer buffer{out.data(), static_cast<size_t>(out.size()), static_cast<size_t>(written)};
            const size_t remaining = ZSTD_compressStream2(stream.get(), &buffer, &in, directive);
            written = static_cast<qsizetype>(buffer.pos);
            if (ZSTD_isError(remaining) || written > limit)
                return false;
            // While continuing, a piece is done when zstd has taken all of its input, even if
            // output is still held back. At the end the loop must run until nothing remains to be
            // flushed, or the frame would be cut short.
            const bool done = directive == ZSTD_e_end ? remaining == 0 : in.pos == in.size;
            if (done)
                return true;
        }
    };
    if (!feed(head.data(), kHeaderSize, ZSTD_e_continue))
        return std::nullopt;
    for (const QByteArrayView& part : parts)
        if (!feed(part.data(), static_cast<size_t>(part.size()), ZSTD_e_continue))
            return std::nullopt;
    if (!feed(nullptr, 0, ZSTD_e_end))
        return std::nullopt;
    out.resize(written);
    return out;
}

// Gives 0 for a frame that names no dictionary, which FrameReader takes as needing none.
quint32 frameDictionary(QByteArrayView frame) {
    return ZSTD_getDictID_fromFrame(frame.data(), static_cast<size_t>(frame.size()));
}

namespace {

// Reads from a frame, by parts, until the caller has what it needs.
class FrameReader {
public:
    FrameReader(QByteArrayView frame, const DictionaryLookup& dictionaries) : stream_(ZSTD_createDStream()) {
        // Only a view is kept, so the frame's bytes must outlive the reader.
        input_ = {frame.data(), static_cast<size_t>(frame.size()), 0};
        if (!stream_)
            throw damaged();
        if (const quint32 id = frameDictionary(frame)) {
            const CallDictionary* dictionary = dictionaries ? dictionaries(id) : nullptr;
            if (!dictionary)
                throw Exception(QStringLiteral("The dictionary of this call's stored texts is missing"));
            // Has to come before the first read. zstd only refers to the compiled dictionary, so
            // it must live as long as the reader is in use.
            ZSTD_DCtx_refDDict(stream_.get(), dictionary->compiled().decompress.get());
        }
        sizes_ = readHeader();
    }

    const std::array<qint64, 4>& sizes() const { return sizes_; }

    // Fills exactly size bytes and continues where the previous read stopped. A step that neither
    // takes input nor gives output means the frame ended too early; without that check the loop
    // would not end.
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

    QByteArray readPart(size_t part) {
        QByteArray text(static_cast<qsizetype>(sizes_[part]), Qt::Uninitialized);
        read(text.data(), text.size());
        return text;
    }

private:
    std::array<qint64, 4> readHeader() {
        unsigned char head[kHeaderSize];
        read(reinterpret_cast<char*>(head), kHeaderSize);
        std::array<qint64, 4> sizes{};
        for (size_t part = 0; part < 4; ++part) {
            quint64 size = 0;
            // Goes from the highest byte down, the reverse of header(): after six zero bytes, 01
            // and 2C give 1 and then 256 + 44 = 300.
            for (int byte = 7; byte >= 0; --byte)
                size = (size << 8) | head[part * 8 + static_cast<size_t>(byte)];
            // Checked before a buffer of this size is allocated, so a corrupt length ends as a
            // damage error.
            if (size > quint64(std::numeric_limits<int>::max()))
                throw damaged();
            sizes[part] = static_cast<qint64>(size);
        }
        return sizes;
    }

    std::unique_ptr<ZSTD_DStream, FreeDStream> stream_;
    ZSTD_inBuffer input_;
    std::array<qint64, 4> sizes_{};
};

} // namespace

QByteArray decompressPart(QByteArrayView frame, CallPart part, const DictionaryLookup& dictionaries) {
    FrameReader reader(frame, dictionaries);
    const auto wanted = static_cast<size_t>(part);
    QByteArray skipped;
    for (size_t before = 0; before < wanted; ++before) {
        // Parts before the wanted one go through a bounded scratch buffer.
        for (qint64 left = reader.sizes()[before]; left > 0;) {
            const qint64 chunk = qMin<qint64>(left, 1 << 20);
            skipped.resize(static_cast<qsizetype>(chunk));
            reader.read(skipped.data(), chunk);
            left -= chunk;
        }
    }
    return reader.readPart(wanted);
}

std::array<QByteArray, 4> decompressAll(QByteArrayView frame, const DictionaryLookup& dictionaries) {
    FrameReader reader(frame, dictionaries);
    std::array<QByteArray, 4> texts;
    for (size_t part = 0; part < 4; ++part)
        texts[part] = reader.readPart(part);
    return texts;
}

QByteArray decompressPacked(QByteArrayView frame, const DictionaryLookup& dictionaries) {
    std::array<QByteArray, 4> texts = decompressAll(frame, dictionaries);
    CallBodies bodies;
    // The parts are views into texts, which must therefore stay alive until packed() has copied
    // them.
    for (size_t part = 0; part < 4; ++part)
        bodies.parts[part] = texts[part];
    return bodies.packed();
}

} // namespace qev::history
