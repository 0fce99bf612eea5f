// One long line of text into the "Response" box, as a 50 MB envelope arrives: the multi-line text box
// the window used before (a QPlainTextEdit given a string) or the large-text view (given the bytes).
// Prints the time until the text is shown, the time until its rows are all indexed, the longest the
// event loop went without turning meanwhile, and the peak memory growth over the bytes themselves.
// "resize" scrolls the view deep into the indexed text and narrows it step by step, as a tester
// dragging the window's edge: the longest a step held the window, the longest stall until the rows are
// indexed again, and whether the text at the top before the resize is still in the top row. Usage:
// bench_large_text memo|view|resize [megabytes]   (bench/large_text.sh runs them side by side)
#include "platform/ui/LargeTextView.h"
#include "platform/ui/Memo.h"

#include "ProcessStatus.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <QFile>
#include <QScrollBar>
#include <QTimer>
#include <cstdio>

namespace {

// An envelope of one line: many small elements with a blank now and then.
QByteArray envelope(qsizetype size) {
    QByteArray out = "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"urn:e\"><SOAP-ENV:Body>";
    out.reserve(size + 256);
    for (int i = 0; out.size() < size; ++i)
        out += "<Row n=\"" + QByteArray::number(i) + "\"><Item>Item number " + QByteArray::number(i) +
               "</Item><Amount>" + QByteArray::number(i * 1.25, 'f', 2) + "</Amount></Row>";
    out += "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QByteArray kind = argc > 1 ? QByteArray(argv[1]) : QByteArray("view");
    const qsizetype megabytes = argc > 2 ? QByteArray(argv[2]).toLongLong() : 50;
    if (kind != "memo" && kind != "view" && kind != "resize") {
        std::fprintf(stderr, "usage: bench_large_text memo|view|resize [megabytes]\n");
        return 2;
    }

    // The box inside a window, as in the client: resizing it is then an event handled at once.
    QWidget window;
    window.resize(920, 600);
    QWidget* widget = nullptr;
    qev::ui::Memo* memo = nullptr;
    qev::ui::LargeTextView* view = nullptr;
    if (kind == "memo")
        widget = memo = new qev::ui::Memo(&window);
    else
        widget = view = new qev::ui::LargeTextView(&window);
    widget->resize(920, 600);
    window.show();
    QApplication::processEvents();

    const QByteArray bytes = envelope(megabytes * 1024 * 1024);
    const long before = qev::bench::processStatusKiB("VmHWM:");

    QElapsedTimer clock;
    clock.start();
    if (memo)
        memo->setText(QString::fromLocal8Bit(bytes));
    else
        view->setBytes(bytes);
    widget->repaint();
    const qint64 shown = clock.elapsed();

    // Until every row is known: the event loop keeps turning, timed by a 1 ms timer.
    qint64 longestStall = 0, last = 0;
    QTimer tick;
    tick.setInterval(1);
    // A loop of its own: quitting the application's would close its window.
    QEventLoop loop;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, clock.elapsed() - last);
        last = clock.elapsed();
        if (!view || view->indexComplete())
            loop.quit();
    });
    const auto untilIndexed = [&] {
        longestStall = 0;
        last = clock.elapsed();
        tick.start();
        loop.exec();
        tick.stop();
        return clock.elapsed();
    };
    const qint64 indexed = untilIndexed();

    if (kind == "resize") {
        // Nine tenths down, then a little narrower.
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 10 * 9);
        view->repaint();
        const qsizetype top = view->offsetAt(QPoint(0, 0));
        // Dragged narrower in steps of 20 pixels, the events of the window handled between them.
        qint64 held = 0;
        for (int width = 900; width >= 760; width -= 20) {
            clock.restart();
            view->resize(width, 600);
            view->repaint();
            held = std::max(held, clock.elapsed());
            QApplication::processEvents();
        }
        clock.restart();
        const qint64 settled = untilIndexed();
        view->repaint();
        const qsizetype topRow = view->offsetAt(QPoint(0, 0));
        const qsizetype below =
            view->offsetAt(QPoint(0, view->positionOf(topRow).y() + 1 + view->fontMetrics().lineSpacing()));
        std::printf(
            "resize: %lld MB one line, scrolled to byte %lld: each resize held the window up to %lld ms, "
            "then longest stall %lld ms, all rows indexed after %lld ms; top row still holds that byte: %s\n",
            static_cast<long long>(megabytes), static_cast<long long>(top), static_cast<long long>(held),
            static_cast<long long>(longestStall), static_cast<long long>(settled),
            topRow <= top && top < below ? "yes" : "NO");
        return 0;
    }

    std::printf("%s: %lld MB one line: shown after %lld ms, all rows after %lld ms, longest stall %lld ms, "
                "peak memory +%ld MB\n",
                kind.constData(), static_cast<long long>(megabytes), static_cast<long long>(shown),
                static_cast<long long>(indexed), static_cast<long long>(longestStall),
                (qev::bench::processStatusKiB("VmHWM:") - before) / 1024);
    return 0;
}
