// The embedded browser view with its engine running: it shows a local page, runs no script and
// reaches no address but local files.
#include "BrowserPages.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"

#include <QTemporaryDir>

using namespace qev;
using namespace qev::test;

namespace {

bool showAndWait(ui::BrowserView& view, const QUrl& url) {
    QSignalSpy finished(&view, &ui::BrowserView::loadFinished);
    view.showUrl(url);
    return waitForPage(finished);
}

} // namespace

TEST(BrowserView, ShowsALocalPageWithoutScriptsOrRemoteLoads) {
    TestHttpServer server;
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("tmp.html"));
    const QByteArray remote = server.url(QStringLiteral("/leak")).toUtf8();
    writeFile(page, "<html><head><title>answer</title><link rel=\"stylesheet\" href=\"" + remote +
                        ".css\"></head><body><p>Rendered answer</p><img src=\"" + remote +
                        ".png\"><iframe src=\"" + remote +
                        ".html\"></iframe><script>document.title = 'script ran';"
                        "document.body.innerHTML = 'replaced';</script></body></html>");

    ui::BrowserView view;
    view.resize(400, 300);
    view.show();
    EXPECT_EQ(view.view(), nullptr);
    ASSERT_TRUE(showAndWait(view, QUrl::fromLocalFile(page)));
    ASSERT_NE(pageOf(view), nullptr);
    EXPECT_TRUE(ui::BrowserView::engineLoaded());
    EXPECT_EQ(view.url(), QUrl::fromLocalFile(page));
    EXPECT_TRUE(pageText(view).contains(QStringLiteral("Rendered answer")));
    EXPECT_EQ(pageOf(view)->title(), QStringLiteral("answer"));

    // The same address again reads the file anew.
    writeFile(page, "<html><body><p>Second answer</p></body></html>");
    ASSERT_TRUE(showAndWait(view, QUrl::fromLocalFile(page)));
    EXPECT_TRUE(pageText(view).contains(QStringLiteral("Second answer")));

    // A remote address is refused outright.
    EXPECT_FALSE(showAndWait(view, QUrl(server.url(QStringLiteral("/page")))));
    EXPECT_TRUE(server.requests().empty());
}
