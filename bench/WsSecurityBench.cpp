// WS-Security signing side by side: a 1 KB envelope secured with and without the signature
// in-process (the signature's cost per call), and a 10 MB envelope signed in-process beside
// "xmlsec1 --sign" run on the same document, template and key. Makes its key and certificate with
// openssl in a temporary folder.
#include "wssecurity/SecurityHeader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

using qev::wssecurity::WsSecuritySettings;

struct Material {
    // Must stay the first member: the two paths below are initialised from it in order of
    // declaration. Its destructor removes the folder with the key and certificate.
    QTemporaryDir dir;
    QString key = dir.filePath(QStringLiteral("key.pem"));
    QString certificate = dir.filePath(QStringLiteral("cert.pem"));
    Material() {
        QProcess openssl;
        // A self-signed certificate with a new RSA key; -nodes leaves the key file unencrypted, so
        // no passphrase is asked for.
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                       QStringLiteral("-out"), certificate, QStringLiteral("-days"), QStringLiteral("2"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=bench")});
        // Also false when openssl could not be started. Without a key no signing can be measured,
        // so the whole program stops.
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            std::abort();
    }
};

// Created on the first call and kept until the program exits, so all benchmarks share one key and
// openssl runs once.
Material& material() {
    static Material instance;
    return instance;
}

// An envelope whose request text is about the size given.
QByteArray envelopeOf(qsizetype bytes) {
    QByteArray rows;
    // Rows are added until the size is reached, so the text can overshoot by part of a row. For
    // 1024 bytes, ten rows of 80 bytes and three of 82 give 1046. The markup is escaped, which
    // makes it text inside ARequest and not elements.
    for (int i = 0; rows.size() < bytes; ++i)
        rows += "&lt;Row&gt;&lt;Id&gt;" + QByteArray::number(i) + "&lt;/Id&gt;&lt;Name&gt;customer " +
                QByteArray::number(i) + "&lt;/Name&gt;&lt;/Row&gt;";
    return "<?xml version=\"1.0\"?><SOAP-ENV:Envelope "
           "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<SOAP-ENV:Body><NS1:PrepareResponse xmlns:NS1=\"urn:UQEVPortalIntf-DUVORuvozu\"><ARequest>" +
           rows + "</ARequest></NS1:PrepareResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

WsSecuritySettings settings(bool sign) {
    WsSecuritySettings s;
    s.user = QStringLiteral("alice");
    s.password = QStringLiteral("secret");
    s.digest = true;
    s.timestampSeconds = 300;
    // The one setting that differs between callers: user, digest and time stamp stay the same, so
    // signed and unsigned runs differ by the signature alone.
    s.sign = sign;
    s.certificateFile = material().certificate;
    s.keyFile = material().key;
    return s;
}

void BM_Secure1KB(benchmark::State& state) {
    const QByteArray envelope = envelopeOf(1024);
    // The argument 0 or 1 selects unsigned or signed. Calling settings() before the loop also
    // keeps the making of the key out of the timing.
    const WsSecuritySettings s = settings(state.range(0) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(qev::wssecurity::secureEnvelope(envelope, s));
    state.SetLabel(state.range(0) ? "signed" : "unsigned (token and time stamp)");
}
BENCHMARK(BM_Secure1KB)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Built once and returned by reference, so both 10 MB benchmarks work from the same bytes.
const QByteArray& tenMegabytes() {
    static const QByteArray envelope = envelopeOf(10 * 1024 * 1024);
    return envelope;
}

void BM_Sign10MB_InProcess(benchmark::State& state) {
    const WsSecuritySettings s = settings(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(qev::wssecurity::secureEnvelope(tenMegabytes(), s));
}
// Wall-clock time, to compare with BM_Sign10MB_Xmlsec1, which can only be judged that way.
BENCHMARK(BM_Sign10MB_InProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same document with its header and an empty signature template, signed by xmlsec1 as a process.
void BM_Sign10MB_Xmlsec1(benchmark::State& state) {
    // The template is made from an envelope signed in-process, by emptying its digests and
    // signature value. The rest of the signature stays, so xmlsec1 is told to do the same work.
    QString text = QString::fromUtf8(qev::wssecurity::secureEnvelope(tenMegabytes(), settings(true)));
    text.replace(QRegularExpression(QStringLiteral("<DigestValue>[^<]*</DigestValue>")),
                 QStringLiteral("<DigestValue></DigestValue>"));
    text.replace(QRegularExpression(QStringLiteral("<SignatureValue>[^<]*</SignatureValue>")),
                 QStringLiteral("<SignatureValue></SignatureValue>"));
    const QString templateFile = material().dir.filePath(QStringLiteral("template.xml"));
    QFile out(templateFile);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    out.write(text.toUtf8());
    // Closing flushes the file, which xmlsec1 opens by name in the loop below.
    out.close();
    for (auto _ : state) {
        QProcess xmlsec;
        // Each iteration includes starting the process, reading the template and writing the
        // result. The --id-attr options name Id as the identifier attribute of Body and Timestamp;
        // without them xmlsec1 could not resolve signature references to those elements.
        xmlsec.start(QStringLiteral("xmlsec1"),
                     {QStringLiteral("--sign"), QStringLiteral("--privkey-pem"), material().key,
                      QStringLiteral("--id-attr:Id"),
                      QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/:Body"),
                      QStringLiteral("--id-attr:Id"),
                      QStringLiteral("http://docs.oasis-open.org/wss/2004/01/"
                                     "oasis-200401-wss-wssecurity-utility-1.0.xsd:Timestamp"),
                      QStringLiteral("--output"), material().dir.filePath(QStringLiteral("signed.xml")),
                      templateFile});
        if (!xmlsec.waitForFinished(600000) || xmlsec.exitCode() != 0) {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError("xmlsec1 --sign failed");
            break;
        }
    }
}
// The signing happens in a child process, whose CPU time is not counted for this one, so real time
// is used.
BENCHMARK(BM_Sign10MB_Xmlsec1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
