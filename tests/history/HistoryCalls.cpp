/*
 * Builds the call records that the history tests store and read back. A running seed gives each
 * record its own start time, duration, request number and filler, so two calls made with the same
 * arguments still differ.
 */
#include "history/HistoryCalls.h"

#include <QRandomGenerator>
#include <QTimeZone>

namespace qev::test {

QByteArray incompressible(qsizetype size, quint32 seed) {
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    // Punctuation only: valid text that adds no words to the index.
    static constexpr char kSymbols[] = "!#$%()*+,-./:;=?@[]^_`{|}~\\";
    // sizeof counts the closing zero byte, so one is taken off; bounded excludes its upper limit
    // and thus stops at the last symbol.
    for (char& ch : bytes)
        ch = kSymbols[random.bounded(int(sizeof kSymbols) - 1)];
    return bytes;
}

service::CallRecord sampleCall(service::CallEnd end, const QString& word, qsizetype filler,
                               const QString& page, const QString& address) {
    static quint32 seed = 1;
    service::CallRecord call;
    call.started = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + seed * 1000, Qt::UTC);
    call.durationMs = 40 + seed;
    call.address = address;
    call.ssl = end == service::CallEnd::Fault;
    call.page = page;
    call.requestText =
        QStringLiteral("<Requests><CustomerQuery><City>Pošlji čez žico</City></CustomerQuery></Requests>");
    call.requestEnvelope =
        QByteArray("<soap:Envelope>request " + QByteArray::number(seed) + "</soap:Envelope>");
    call.end = end;
    const QByteArray answer = "<Response><Row><City>" + word.toUtf8() + "</City><Pad>" +
                              incompressible(filler, seed) + "</Pad></Row></Response>";
    // The answer travels as escaped text inside the envelope, so bytesReceived counts the escapes
    // too, while responseDocument keeps the plain XML.
    call.responseEnvelope = QByteArray(
        "<soap:Envelope>" + QString::fromUtf8(answer).toHtmlEscaped().toUtf8() + "</soap:Envelope>");
    call.responseDocument = answer;
    if (end != service::CallEnd::Answer)
        call.message = QStringLiteral("message of ") + service::callEndName(end);
    call.bytesSent = call.requestEnvelope.size();
    call.bytesReceived = call.responseEnvelope.size();
    ++seed;
    return call;
}

} // namespace qev::test
