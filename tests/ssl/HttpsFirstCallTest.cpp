// The first encrypted call of a run loads OpenSSL and shows the loading messages; the next one
// shows none. A binary of its own, so that nothing else has loaded the libraries before.
#include "platform/http/HttpClient.h"
#include "ssl/TestPki.h"
#include "ssl/TlsHttpServer.h"
#include "support/RecordingPrompter.h"
#include "transport/ssl/OpenSslLibraries.h"
#include "transport/ssl/SslIOHandlerFactory.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace qev::transport;

QStringList callAndRecordBoxes(int port) {
    qev::test::RecordingPrompter prompter;
    // A new client and handler per call, as each click makes them.
    qev::http::HttpClient client;
    client.setIOHandler(makeCallSslIOHandler());
    QBuffer request;
    request.setData("<Envelope/>");
    request.open(QIODevice::ReadOnly);
    QBuffer response;
    response.open(QIODevice::WriteOnly);
    client.post(QStringLiteral("https://127.0.0.1:%1/soap").arg(port), request, response);
    EXPECT_TRUE(response.data().contains("<received>11</received>")) << response.data().constData();
    return prompter.messages;
}

TEST(HttpsFirstCall, OnlyTheFirstEncryptedCallOfARunShowsTheLoadingMessages) {
    QTemporaryDir folder;
    const qev::test::TestPki pki(folder.path());
    QFile::copy(pki.caPem(), folder.filePath(QStringLiteral("Zevora1.pfx")));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder.path());
    qev::test::TlsHttpServer server(pki.server(qev::test::ServerCert::Good));

    const QStringList first = callAndRecordBoxes(server.port());
    ASSERT_EQ(first.size(), 21);
    EXPECT_EQ(first[0], QStringLiteral("#002 - LoadSSLOpenHeaders"));
    EXPECT_TRUE(first[1].startsWith(QStringLiteral("#003 - LoadSSLOpenHeaders ") + openSslFolder() +
                                    QStringLiteral("/libcrypto.so.3")));
    EXPECT_TRUE(first[2].startsWith(QStringLiteral("#004 - LoadSSLOpenHeaders ") + openSslFolder() +
                                    QStringLiteral("/libssl.so.3")));
    EXPECT_EQ(first[3], QStringLiteral("#5 - LoadSSLOpenHeaders"));
    EXPECT_EQ(first[4], QStringLiteral("@NxSslMethodV2 =0"));
    EXPECT_EQ(first[8], QStringLiteral("@NxSslMethodV23 =-1"));
    EXPECT_EQ(first[20], QStringLiteral("@NxSSLCtxSetClientCAList =-1"));
    EXPECT_TRUE(callAndRecordBoxes(server.port()).isEmpty());
    QDir::setCurrent(previous);
}

} // namespace
