// The send of the client's own window, driven as a tester drives it: the request typed into
// "Poljubno", a click on "Pošlji", then waiting until tmp.html is written and the answer shown.
// Prints, per run: click to done, click to the answer loaded in both browser views, the longest
// time the window's thread did not answer (until the views have loaded the answer and a moment
// after: the browser engine may still be starting when the call ends), the growth of the peak
// memory, and with --escape-after the time from Esc to the end of the call.
// Usage: bench_window_send --folder DIR --address URL [--request-bytes N] [--runs N] [--escape-after MS]
// [--ssl] [--warm-up URL] [--history] [--attached] [--trace]
// With --history the window records its calls in the history beside it (DIR/qevtester.history), as
// the client does; with --attached it has every part the client attaches to it (settings, history,
// checks, suites). With --trace each run also prints the time stamps of the steps of its click, from
// the click to the views' loads (the steps as the code notes them, see platform/core/StepTrace.h).
#include "app/Application.h"
#include "app/MainWindow.h"
#include "client/ClientAssembly.h"
#include "platform/core/ExecutableFolder.h"
#include "platform/core/StepTrace.h"
#include "platform/ui/BrowserView.h"
#include "platform/ui/Memo.h"
#include "service/Call.h"
#include "service/QevPortalIntf.h"
#include "support/WindowControls.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

qint64 procStatusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stoll(line.substr(std::string(key).size()));
    return 0;
}

void resetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The peak of the process's own memory (RssAnon: neither the files it maps nor shared libraries),
// which the kernel does not keep: sampled every millisecond while the call runs.
class AnonPeak {
public:
    AnonPeak()
        : thread_([this](std::stop_token stop) {
              while (!stop.stop_requested()) {
                  const qint64 now = procStatusKb("RssAnon:");
                  qint64 seen = peak_.load();
                  while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    void reset() { peak_ = procStatusKb("RssAnon:"); }
    qint64 peakKb() const { return peak_.load(); }

private:
    std::atomic<qint64> peak_{0};
    std::jthread thread_;
};

QString argument(const QStringList& args, const QString& name, const QString& fallback = {}) {
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
}

} // namespace

using namespace qev::test;

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qev::service::registerQevPortalIntf();
    qev::app::Application app(argc, argv);
    qev::service::Call::initialiseLibraries();
    const QStringList args = app.arguments();
    const QString folder = argument(args, QStringLiteral("--folder"));
    const QString address = argument(args, QStringLiteral("--address"));
    const int runs = argument(args, QStringLiteral("--runs"), QStringLiteral("1")).toInt();
    const int requestBytes =
        argument(args, QStringLiteral("--request-bytes"), QStringLiteral("1024")).toInt();
    const int escapeAfter = argument(args, QStringLiteral("--escape-after"), QStringLiteral("-1")).toInt();
    if (folder.isEmpty() || address.isEmpty()) {
        std::fprintf(stderr,
                     "usage: bench_window_send --folder DIR --address URL [--request-bytes N] [--runs N] "
                     "[--escape-after MS] [--ssl]\n");
        return 2;
    }
    qev::overrideExecutablePath(folder + QStringLiteral("/qevtester"));

    const bool tracing = args.contains(QStringLiteral("--trace"));
    // Put together as the client puts it together (--attached), or with the history alone.
    const bool attached = args.contains(QStringLiteral("--attached"));
    qev::client::ClientAssembly::Parts parts;
    if (!attached) {
        parts = qev::client::ClientAssembly::windowOnly();
        parts.history = args.contains(QStringLiteral("--history"));
    }
    qev::client::ClientAssembly client(parts);
    qev::app::MainWindow& window = client.window();
    window.formCreate();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    eServer(window)->setText(address);
    cbSSL(window)->setChecked(args.contains(QStringLiteral("--ssl")));
    QString request = QStringLiteral("<Requests><Echo>");
    request += QString(std::max(0, requestBytes - 33), u'x');
    request += QStringLiteral("</Echo></Requests>");
    mCustom(window)->setText(request);

    // The window's thread ticks every 2 ms; the longest pause between two ticks is how long the
    // window did not answer.
    QElapsedTimer sinceTick;
    qint64 longestPause = 0;
    bool measuring = false;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(2);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (measuring)
            longestPause = std::max(longestPause, sinceTick.elapsed());
        sinceTick.restart();
    });
    ticker.start();

    // Pages the two browser views finished loading; the files written by a call are the pages its
    // views are asked to show.
    int pagesLoaded = 0;
    for (qev::ui::BrowserView* view : {wbXML(window), wbHTML(window)})
        QObject::connect(view, &qev::ui::BrowserView::loadFinished, [&] { ++pagesLoaded; });
    const auto removeAnswerFiles = [&] {
        QFile::remove(folder + QStringLiteral("/tmp.xml"));
        QFile::remove(folder + QStringLiteral("/tmp.html"));
        pagesLoaded = 0;
    };
    const auto waitForPages = [&] {
        const int expected = int(QFile::exists(folder + QStringLiteral("/tmp.xml"))) +
                             int(QFile::exists(folder + QStringLiteral("/tmp.html")));
        QElapsedTimer waiting;
        waiting.start();
        while (pagesLoaded < expected && waiting.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    };

    // The first call of a run starts the browser views' engine; a warm-up call (to a server with a
    // small answer) takes that out of the figures: it is start-up, not the send. Without one, the
    // engine starts while the first measured call runs and its answer is shown.
    const QString warmUp = argument(args, QStringLiteral("--warm-up"));
    if (!warmUp.isEmpty()) {
        eServer(window)->setText(warmUp);
        removeAnswerFiles();
        bool warm = false;
        const auto once =
            QObject::connect(&window, &qev::app::MainWindow::callFinished, [&] { warm = true; });
        QTest::mouseClick(btnRequest(window), Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return warm; }, 600000))
            return 1;
        QObject::disconnect(once);
        waitForPages();
        eServer(window)->setText(address);
        QTest::qWait(500);
    }

    std::vector<double> totals;
    AnonPeak anonPeak;
    for (int run = 0; run < runs; ++run) {
        removeAnswerFiles();
        QTest::qWait(50);
        const qint64 rssBefore = procStatusKb("VmRSS:");
        const qint64 anonBefore = procStatusKb("RssAnon:");
        resetPeakMemory();
        anonPeak.reset();
        bool done = false;
        const auto connection = QObject::connect(&window, &qev::app::MainWindow::callFinished, [&] {
            done = true;
            qev::trace::mark("window: answer shown, call finished");
        });
        longestPause = 0;
        sinceTick.restart();
        measuring = true;
        if (tracing) {
            qev::trace::take();
            qev::trace::on();
        }
        QElapsedTimer clock;
        clock.start();
        qev::trace::mark("window: click");
        QTest::mouseClick(btnRequest(window), Qt::LeftButton);
        qev::trace::mark("window: click handled");
        qint64 escapeAt = -1;
        while (!done) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            if (escapeAfter >= 0 && escapeAt < 0 && clock.elapsed() >= escapeAfter) {
                escapeAt = clock.elapsed();
                QTest::keyClick(&window, Qt::Key_Escape);
            }
        }
        const double total = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        // The end of the call is shown inside the last event handled: a stall there has no tick after it.
        longestPause = std::max(longestPause, sinceTick.elapsed());
        waitForPages();
        const double shown = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        // The views draw the pages they loaded.
        const qint64 settled = clock.elapsed() + 300;
        while (clock.elapsed() < settled)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        longestPause = std::max(longestPause, sinceTick.elapsed());
        measuring = false;
        QObject::disconnect(connection);
        const qint64 peakGrowthKb = procStatusKb("VmHWM:") - rssBefore;
        const qint64 anonGrowthKb = anonPeak.peakKb() - anonBefore;
        totals.push_back(total);
        std::printf("run %d: click_to_done_ms=%.1f click_to_shown_ms=%.1f longest_pause_ms=%lld "
                    "peak_growth_mb=%.1f peak_anon_growth_mb=%.1f html_written=%s",
                    run + 1, total, shown, static_cast<long long>(longestPause),
                    static_cast<double>(peakGrowthKb) / 1024.0, static_cast<double>(anonGrowthKb) / 1024.0,
                    QFile::exists(folder + QStringLiteral("/tmp.html")) ? "yes" : "no");
        if (escapeAt >= 0)
            std::printf(" esc_to_end_ms=%.1f", total - static_cast<double>(escapeAt));
        std::printf("\n");
        if (tracing) {
            int dropped = 0;
            const QString table = qev::trace::table(qev::trace::take(&dropped));
            for (const QString& line : table.split(u'\n', Qt::SkipEmptyParts))
                std::printf("trace %d: %s\n", run + 1, qPrintable(line));
            if (dropped > 0)
                std::printf("trace %d: %d later steps not kept\n", run + 1, dropped);
        }
        std::fflush(stdout);
    }
    std::sort(totals.begin(), totals.end());
    std::printf("median_click_to_done_ms=%.1f\n", totals[totals.size() / 2]);
    client.close();
    return 0;
}
