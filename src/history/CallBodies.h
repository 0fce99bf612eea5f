// The four texts of a call (request, both envelopes, response document) packed into one zstd frame:
// the envelopes repeat the documents they carry, so one frame over all four compresses them together.
// Calls of one service differ in little but their values, so frames are made with a dictionary
// trained on earlier calls of the same file when it has one (the frame names it).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qev::history {

enum class CallPart { Request = 0, RequestEnvelope = 1, ResponseEnvelope = 2, Answer = 3 };

// A trained dictionary, ready to compress and decompress with.
class CallDictionary {
public:
    // Nothing for bytes that are no dictionary.
    static std::optional<CallDictionary> fromContent(QByteArray content);
    // Trained on the packed texts of earlier calls; nothing when the samples are too few or too alike.
    static std::optional<CallDictionary> train(const std::vector<QByteArray>& packedCalls);

    quint32 id() const;
    const QByteArray& content() const;

    struct Compiled;
    const Compiled& compiled() const { return *compiled_; }

private:
    std::shared_ptr<const Compiled> compiled_;
};

// Finds a frame's dictionary by its id; nullptr when the file has none of that id.
using DictionaryLookup = std::function<const CallDictionary*(quint32 id)>;

struct CallBodies {
    std::array<QByteArrayView, 4> parts; // indexed by CallPart

    // The compressed frame, or nothing once it would pass `limit` bytes (compression stops there).
    std::optional<QByteArray> compress(qint64 limit, const CallDictionary* dictionary = nullptr) const;
    // The texts as a frame holds them before compression: a sample to train a dictionary on.
    QByteArray packed() const;
};

// The id of the dictionary a frame was made with; 0 for none.
quint32 frameDictionary(QByteArrayView frame);
// One part of a frame made by compress(); decompression stops at the end of that part. Raises
// qev::Exception for a frame that is not one of ours or whose dictionary the lookup lacks.
QByteArray decompressPart(QByteArrayView frame, CallPart part, const DictionaryLookup& dictionaries = {});
// All four parts.
std::array<QByteArray, 4> decompressAll(QByteArrayView frame, const DictionaryLookup& dictionaries = {});
// The packed texts of a frame, as packed() made them.
QByteArray decompressPacked(QByteArrayView frame, const DictionaryLookup& dictionaries = {});

} // namespace qev::history
