// The "History" page of the client's own window over a given history file, driven as a tester
// drives it: the page chosen, the list scrolled from top to bottom, a text filtered, one entry
// deleted, the history cleared. Prints the time of each until the window shows its outcome, the
// longest pause of the window's thread during each, and the resident memory before the page is
// chosen and after the scroll. bench/history.sh runs it with an empty history and with a full one.
// Usage: bench_history_window --folder DIR (DIR/qevtester.history is used and changed) [--filter TEXT]...
#include "app/Application.h"
#include "app/MainWindow.h"
#include "client/ClientAssembly.h"
#include "historyview/HistoryAttachment.h"
#include "historyview/HistoryPage.h"
#include "historyview/HistoryTableModel.h"
#include "platform/core/ExecutableFolder.h"
#include "platform/core/Prompter.h"
#include "platform/ui/PageControl.h"
#include "service/QevPortalIntf.h"
#include "support/WindowControls.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

qint64 residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoll(line.substr(6));
    return 0;
}

// Answers Yes to "Clear history".
class YesPrompter : public qev::Prompter {
public:
    void showError(const QString& message) override { std::fprintf(stderr, "%s\n", qUtf8Printable(message)); }
    void showMessage(const QString& text) override { std::fprintf(stderr, "%s\n", qUtf8Printable(text)); }
    bool askYesNo(const QString&) override { return true; }
    std::optional<QString> askOpenFile(const qev::FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> askSaveFile(const qev::FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> askFolder(const qev::FileDialogRequest&) override { return std::nullopt; }
};

// The window's thread ticks every 2 ms; the longest gap between two ticks is how long it did not answer.
class PauseMeter {
public:
    PauseMeter() {
        ticker_.setTimerType(Qt::PreciseTimer);
        ticker_.setInterval(2);
        QObject::connect(&ticker_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, sinceTick_.elapsed());
            sinceTick_.restart();
        });
        sinceTick_.start();
        ticker_.start();
    }
    void reset() {
        longest_ = 0;
        sinceTick_.restart();
    }
    qint64 longest() const { return std::max(longest_, sinceTick_.elapsed()); }

private:
    QTimer ticker_;
    QElapsedTimer sinceTick_;
    qint64 longest_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qev::service::registerQevPortalIntf();
    qev::app::Application app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--folder"));
    if (at < 0 || at + 1 >= args.size()) {
        std::fprintf(stderr, "usage: bench_history_window --folder DIR [--filter TEXT]...\n");
        return 2;
    }
    QStringList filters;
    for (qsizetype i = 0; i + 1 < args.size(); ++i)
        if (args[i] == QLatin1String("--filter"))
            filters << args[i + 1];
    qev::overrideExecutablePath(args[at + 1] + QStringLiteral("/qevtester"));
    YesPrompter prompter;
    qev::Prompter::install(&prompter);

    qev::client::ClientAssembly::Parts parts = qev::client::ClientAssembly::windowOnly();
    parts.history = true;
    qev::client::ClientAssembly client(parts);
    qev::app::MainWindow& window = client.window();
    qev::historyview::HistoryAttachment& history = *client.history();
    window.formCreate();
    window.resize(1100, 800);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    QTest::qWait(300);
    PauseMeter pauses;
    qev::historyview::HistoryPage* page = history.page();
    qev::historyview::HistoryTableModel* model = page->model();
    QTableView* table = page->table();

    // The rows in sight have their columns (or there are none to show).
    const auto screenShown = [&] {
        if (model->rowCount() == 0)
            return !model->listing();
        const int top = std::max(0, table->rowAt(0));
        int bottom = table->rowAt(table->viewport()->height() - 1);
        if (bottom < 0)
            bottom = model->rowCount() - 1;
        for (int row = top; row <= bottom; ++row)
            if (!model->entryAt(row))
                return false;
        return true;
    };
    // Runs the events until the condition holds; the time it took in ms.
    const auto until = [&](const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        return static_cast<double>(clock.nsecsElapsed()) / 1e6;
    };
    const auto report = [&](const char* what, double ms) {
        std::printf("%s_ms=%.1f %s_pause_ms=%lld\n", what, ms, what,
                    static_cast<long long>(pauses.longest()));
        std::fflush(stdout);
    };

    const qint64 residentBefore = residentKb();
    pauses.reset();
    qev::test::pcResponse(window)->setActivePageIndex(qev::test::pcResponse(window)->indexOf(page));
    report("first_screen", until(screenShown));
    pauses.reset();
    report("whole_list", until([&] { return !model->listing(); }));
    std::printf("rows=%d\n", model->rowCount());

    // Top to bottom (nothing chosen on the way): a hundred pages down, then the scroll bar dragged in 200
    // steps to the end, each step waiting for its rows.
    pauses.reset();
    QElapsedTimer scrolling;
    scrolling.start();
    QScrollBar* bar = table->verticalScrollBar();
    for (int i = 0; i < 100 && bar->value() < bar->maximum(); ++i) {
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        until(screenShown);
    }
    for (int step = 1; step <= 200; ++step) {
        bar->setValue(static_cast<int>(qint64(bar->maximum()) * step / 200));
        until(screenShown);
    }
    report("scroll_to_bottom", static_cast<double>(scrolling.nsecsElapsed()) / 1e6);
    const qint64 residentAfter = residentKb();
    std::printf("resident_before_mb=%.1f resident_after_scroll_mb=%.1f growth_mb=%.1f\n",
                residentBefore / 1024.0, residentAfter / 1024.0, (residentAfter - residentBefore) / 1024.0);

    for (const QString& text : filters) {
        pauses.reset();
        page->filterBox()->setText(text);
        const double first =
            until([&] { return (model->rowCount() > 0 && screenShown()) || !model->listing(); });
        std::printf("filter=\"%s\" ", qUtf8Printable(text));
        report("filter_first_matches", first);
        until([&] { return !model->listing(); });
        std::printf("filter_matches=%d\n", model->rowCount());
    }
    page->filterBox()->clear();
    until([&] { return !model->listing() && screenShown(); });

    // Five entries deleted one after the other, each chosen and shown first (the first shown
    // starts the browser engine, which is given its time), from the middle of the list.
    if (model->rowCount() > 0) {
        table->selectRow(model->rowCount() / 2);
        until([&] { return page->shownMark()->isVisible(); });
        QTest::qWait(3000);
    }
    double slowest = 0;
    for (int i = 0; i < 5 && model->rowCount() > 0; ++i) {
        const int rows = model->rowCount();
        const QString before = page->shownMark()->text();
        table->selectRow(rows / 2 + i);
        until([&] { return page->shownMark()->text() != before; });
        QTest::qWait(200);
        pauses.reset();
        QTest::mouseClick(page->btnDelete(), Qt::LeftButton);
        const double ms = until([&] { return model->rowCount() == rows - 1; });
        std::printf("delete %d: %.1f ms, pause %lld ms\n", i + 1, ms,
                    static_cast<long long>(pauses.longest()));
        slowest = std::max(slowest, ms);
    }
    if (slowest > 0)
        report("delete_one_slowest", slowest);
    pauses.reset();
    QTest::mouseClick(page->btnClear(), Qt::LeftButton);
    report("clear", until([&] { return model->rowCount() == 0 && !model->listing(); }));

    client.close();
    qev::Prompter::install(nullptr);
    return 0;
}
