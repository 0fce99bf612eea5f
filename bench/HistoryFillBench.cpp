// Fills a history file with calls of the demo service's shape, as the window would record them:
// the three sample requests with values that change from call to call, the demo service's own
// answers and envelopes, now and then a fault, a failure or a cancelled call. Written in batches of
// one transaction each. Prints the time taken, the raw size of the answers and of every text, and
// the size of the file and of its compressed texts.
// Usage: bench_history_fill FILE COUNT
#include "demo/DemoEnvelope.h"
#include "demo/DemoResponse.h"
#include "history/HistoryStore.h"
#include "history/Sqlite.h"
#include "platform/xml/XmlDocument.h"
#include "service/ErrorDocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

using namespace qev;

namespace {

// The request goes in as the text of a string element, so its markup is escaped first: a < arrives
// as &lt; and the envelope's own XML stays well formed.
QString requestEnvelope(const QString& request) {
    return QStringLiteral(
               "<?xml version=\"1.0\"?>\n<SOAP-ENV:Envelope "
               "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
               "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
               "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\"><SOAP-ENV:Body "
               "SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><NS1:PrepareResponse "
               "xmlns:NS1=\"urn:UQEVPortalIntf-DUVORuvozu\"><ARequest xsi:type=\"xsd:string\">%1"
               "</ARequest></NS1:PrepareResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>\n")
        .arg(request.toHtmlEscaped());
}

// The i-th request: one of the samples with its values made the call's own.
QString request(const QStringList& samples, qint64 i) {
    // The samples take turns by the remainder, so the list must not be empty; main gives up before
    // this if one of its files cannot be read.
    QString text = samples[i % samples.size()];
    const QString n = QString::number(1000 + i);
    // The replacements change the local copy, so the shared samples keep their placeholders for
    // the next call. Call 7 gets C-1007, or the matching order or shipment number, and a row limit
    // of 17. The limit stays within 10 to 99.
    return text.replace(QStringLiteral("C-1001"), QStringLiteral("C-") + n)
        .replace(QStringLiteral("ORD-2024-0042"), QStringLiteral("ORD-") + n)
        .replace(QStringLiteral("SH-77"), QStringLiteral("SH-") + n)
        .replace(QStringLiteral("<MaxRows>25"), QStringLiteral("<MaxRows>%1").arg(i % 90 + 10));
}

service::CallRecord call(const QStringList& samples, qint64 i, const QDateTime& started) {
    service::CallRecord record;
    record.started = started;
    // Spreads the durations over 3 to 242 ms without a random source, so call 0 takes 3 ms, call 1
    // takes 242 and call 2 takes 241. All 240 values come up before one repeats.
    record.durationMs = 3 + (i * 7919) % 240;
    record.address = i % 5 == 0 ? QStringLiteral("https://127.0.0.1:1025/soap/DUvoRuvozu")
                                : QStringLiteral("http://127.0.0.1:1024/soap/DUvoRuvozu");
    record.ssl = i % 5 == 0;
    record.page = QStringLiteral("Poljubno");
    record.requestText = request(samples, i);
    record.requestEnvelope = requestEnvelope(record.requestText).toUtf8();
    // The first matching case wins, so the order settles the overlaps: call 0 fits all three
    // divisors and is cancelled, and call 4850, a multiple of both 97 and 50, is a failure and not
    // a fault. Cancelled and failed calls get no response envelope.
    if (i % 211 == 0) {
        record.end = service::CallEnd::Cancelled;
        record.message = QStringLiteral("The call was cancelled");
    } else if (i % 97 == 0) {
        record.end = service::CallEnd::Failure;
        record.message = QStringLiteral("Could not connect to 127.0.0.1:1024: Connection refused");
    } else if (i % 50 == 0) {
        record.end = service::CallEnd::Fault;
        record.message = QStringLiteral("The request text is not XML");
        record.responseEnvelope = demo::faultEnvelope(QStringLiteral("SOAP-ENV:Client"), record.message);
    } else {
        record.end = service::CallEnd::Answer;
        // The answer is made from this call's own changed text, so the stored answers follow the
        // requests.
        const demo::DemoAnswer answer = demo::answerRequest(
            xml::XmlDocument::parseUtf8(record.requestText.toUtf8(), QStringLiteral("request")), started);
        record.responseDocument = answer.document.toUtf8();
        record.responseEnvelope = demo::responseEnvelope(answer.document);
    }
    // The three ends without an answer get a document built from their message, which is why the
    // message is set in the branches above.
    if (record.end != service::CallEnd::Answer)
        record.responseDocument = service::errorDocument(record.message).toUtf8();
    // Both counts are taken from the envelopes, so they must come after the branches that fill
    // them.
    record.bytesSent = record.requestEnvelope.size();
    record.bytesReceived = record.responseEnvelope.size();
    return record;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_history_fill FILE COUNT\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const qint64 count = QByteArray(argv[2]).toLongLong();
    QStringList samples;
    for (const char* name : {"CustomerQuery.xml", "OrderStatus.xml", "Shipment.xml"}) {
        QFile file(QStringLiteral(QEV_DEMO_REQUESTS) + u'/' + QLatin1String(name));
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        samples << QString::fromUtf8(file.readAll());
    }
    try {
        history::HistoryStore store(path);
        QElapsedTimer clock;
        clock.start();
        // Calls start one second apart and end just before now: with a count of 10 they start from
        // 10 seconds ago to 1 second ago.
        const QDateTime first = QDateTime::currentDateTimeUtc().addSecs(-count);
        qint64 answers = 0;
        qint64 texts = 0;
        constexpr qint64 kBatch = 2000;
        // Only the inner loop advances the counter. A count of 5000 gives batches of 2000, 2000
        // and 1000, and no more than one batch of records is held in memory here.
        for (qint64 done = 0; done < count;) {
            QList<service::CallRecord> batch;
            for (; done < count && batch.size() < kBatch; ++done) {
                batch << call(samples, done, first.addSecs(done));
                const service::CallRecord& last = batch.last();
                answers += last.responseDocument.size();
                // The request text is converted first because a QString's size counts UTF-16
                // units, not bytes.
                texts += last.requestText.toUtf8().size() + last.requestEnvelope.size() +
                         last.responseEnvelope.size() + last.responseDocument.size();
            }
            store.recordAll(batch);
            // Tested only between batches, so it fires because 100000 is a multiple of the batch
            // size, once every 50 batches.
            if (done % 100000 == 0)
                std::fprintf(stderr, "%lld calls, %.0f s\n", static_cast<long long>(done),
                             clock.elapsed() / 1000.0);
        }
        // Read before the checkpoint, so the time covers making and storing the calls but not the
        // measuring below.
        const double seconds = clock.elapsed() / 1000.0;
        history::SqliteConnection db(path);
        // Moves what is still in the write-ahead log into the main file, so it has to run before
        // the file size is read.
        db.execute("PRAGMA wal_checkpoint(TRUNCATE)");
        // In SQLite total() gives 0 for a table without rows, where sum() would give NULL.
        history::SqliteStatement frames(db, "SELECT total(length(frame)) FROM bodies");
        frames.step();
        const qint64 frameBytes = frames.integer(0);
        const qint64 fileBytes = QFileInfo(path).size();
        std::printf("calls=%lld seconds=%.1f calls_per_s=%.0f\n", static_cast<long long>(count), seconds,
                    count / seconds);
        std::printf("raw_answers_bytes=%lld raw_texts_bytes=%lld file_bytes=%lld frame_bytes=%lld\n",
                    static_cast<long long>(answers), static_cast<long long>(texts),
                    static_cast<long long>(fileBytes), static_cast<long long>(frameBytes));
        std::printf("file_to_answers=%.3f file_to_texts=%.3f frames_to_texts=%.3f\n",
                    double(fileBytes) / double(answers), double(fileBytes) / double(texts),
                    double(frameBytes) / double(texts));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_history_fill: %s\n", e.what());
        return 1;
    }
    return 0;
}
