// One long line of text into the "Response" box, as a 50 MB envelope arrives: the multi-line text box
// the window used before (a QPlainTextEdit given a string) or the large-text view (given the bytes).
// Prints the time until the text is shown, the time until its rows are all indexed, the longest the
// event loop went without turning meanwhile, and the peak memory growth over the bytes themselves.
// Usage: bench_large_text memo|view [megabytes]   (bench/large_text.sh runs both side by side)
#include "platform/ui/LargeTextView.h"
#include "platform/ui/Memo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

// The peak resident memory of this process so far, in KiB.
long peakKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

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
    if (kind != "memo" && kind != "view") {
        std::fprintf(stderr, "usage: bench_large_text memo|view [megabytes]\n");
        return 2;
    }

    std::unique_ptr<QWidget> widget;
    qev::ui::Memo* memo = nullptr;
    qev::ui::LargeTextView* view = nullptr;
    if (kind == "memo") {
        memo = new qev::ui::Memo;
        widget.reset(memo);
    } else {
        view = new qev::ui::LargeTextView;
        widget.reset(view);
    }
    widget->resize(920, 600);
    widget->show();
    QApplication::processEvents();

    const QByteArray bytes = envelope(megabytes * 1024 * 1024);
    const long before = peakKiB();

    QElapsedTimer clock;
    clock.start();
    if (memo)
        memo->setText(QString::fromLocal8Bit(bytes));
    else
        view->setBytes(bytes);
    widget->repaint();
    const qint64 shown = clock.elapsed();

    // Until every row is known: the event loop keeps turning, timed by a 1 ms timer.
    qint64 longestStall = 0, last = clock.elapsed();
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, clock.elapsed() - last);
        last = clock.elapsed();
        if (!view || view->indexComplete())
            app.quit();
    });
    tick.start();
    app.exec();
    const qint64 indexed = clock.elapsed();

    std::printf("%s: %lld MB one line: shown after %lld ms, all rows after %lld ms, longest stall %lld ms, "
                "peak memory +%ld MB\n",
                kind.constData(), static_cast<long long>(megabytes), static_cast<long long>(shown),
                static_cast<long long>(indexed), static_cast<long long>(longestStall),
                (peakKiB() - before) / 1024);
    return 0;
}
