// The four texts of a call (request, both envelopes, response document) packed into one zstd frame:
// the envelopes repeat the documents they carry, so one frame over all four compresses them together.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <array>
#include <optional>

namespace qev::history {

enum class CallPart { Request = 0, RequestEnvelope = 1, ResponseEnvelope = 2, Answer = 3 };

struct CallBodies {
    std::array<QByteArrayView, 4> parts; // indexed by CallPart

    // The compressed frame, or nothing once it would pass `limit` bytes (compression stops there).
    std::optional<QByteArray> compress(qint64 limit) const;
};

// One part of a frame made by compress(); decompression stops at the end of that part. Raises
// qev::Exception for a frame that is not one of ours.
QByteArray decompressPart(QByteArrayView frame, CallPart part);
// All four parts.
std::array<QByteArray, 4> decompressAll(QByteArrayView frame);

} // namespace qev::history
