// A screen reader reading a one-line envelope of many megabytes in the large-text view through Qt's
// accessible text interface, a line (a row as the view wraps it) at a time: from the top by "text
// after", and from the end by "text before". Prints the longest and the median answer, the first
// answers (which count the characters and, from the end, index the rows as far as the end), and how
// much the process's resident memory grew while reading. Run once right after the text is set (the
// rows still being indexed between events) and once after every row is known.
// Usage: bench_large_text_accessible [megabytes] [lines]
#include "platform/ui/LargeTextView.h"

#include "ProcessStatus.h"
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QByteArray envelope(qsizetype size) {
    QByteArray out = "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"urn:e\"><SOAP-ENV:Body>";
    out.reserve(size + 256);
    for (int i = 0; out.size() < size; ++i)
        out += "<Row n=\"" + QByteArray::number(i) + "\"><Item>Izdelek številka " + QByteArray::number(i) +
               "</Item><Amount>" + QByteArray::number(i * 1.25, 'f', 2) + "</Amount></Row>";
    out += "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
    return out;
}

struct Reading {
    std::vector<double> ms; // each answer
    long rssGrowthKiB = 0;
    qint64 characters = 0;
};

// Reads `lines` lines from one end; the first answer is the one at the end it starts from.
Reading read(QAccessibleTextInterface* text, int lines, bool fromEnd) {
    Reading r;
    const long rssBefore = qev::bench::processStatusKiB("VmRSS:");
    QElapsedTimer clock;
    int start = 0, end = 0;
    clock.start();
    const int count = text->characterCount();
    QString line = text->textAtOffset(fromEnd ? count : 0, QAccessible::LineBoundary, &start, &end);
    r.ms.push_back(clock.nsecsElapsed() / 1e6);
    r.characters += line.size();
    for (int i = 1; i < lines; ++i) {
        clock.restart();
        line = fromEnd ? text->textBeforeOffset(start, QAccessible::LineBoundary, &start, &end)
                       : text->textAfterOffset(start, QAccessible::LineBoundary, &start, &end);
        r.ms.push_back(clock.nsecsElapsed() / 1e6);
        r.characters += line.size();
        if (line.isEmpty())
            break;
    }
    r.rssGrowthKiB = qev::bench::processStatusKiB("VmRSS:") - rssBefore;
    return r;
}

void report(const char* what, const Reading& r) {
    std::vector<double> rest(r.ms.begin() + 1, r.ms.end());
    std::sort(rest.begin(), rest.end());
    const double median = rest.empty() ? 0 : rest[rest.size() / 2];
    const double longest = rest.empty() ? 0 : rest.back();
    std::printf("%-34s first %8.2f ms  then median %6.3f ms, longest %6.2f ms over %zu lines "
                "(%lld characters)  resident memory %+ld KiB\n",
                what, r.ms.front(), median, longest, rest.size(), static_cast<long long>(r.characters),
                r.rssGrowthKiB);
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qsizetype megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 50;
    const int lines = argc > 2 ? QByteArray(argv[2]).toInt() : 2000;
    if (megabytes <= 0 || lines <= 0) {
        std::fprintf(stderr, "usage: bench_large_text_accessible [megabytes] [lines]\n");
        return 2;
    }

    qev::ui::LargeTextView view;
    view.resize(920, 600);
    view.show();
    QApplication::processEvents();
    const QByteArray bytes = envelope(megabytes * 1024 * 1024);
    std::printf("a one-line envelope of %lld bytes\n", static_cast<long long>(bytes.size()));

    for (const bool indexed : {false, true}) {
        for (const bool fromEnd : {false, true}) {
            view.setBytes(bytes);
            QApplication::processEvents();
            if (indexed)
                while (!view.indexComplete())
                    QApplication::processEvents();
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&view);
            QAccessibleTextInterface* text = iface ? iface->textInterface() : nullptr;
            if (!text) {
                std::fprintf(stderr, "the view has no accessible text interface\n");
                return 1;
            }
            const QByteArray what = QByteArray(fromEnd ? "from the end" : "from the top") +
                                    (indexed ? ", rows indexed" : ", right after the answer");
            report(what.constData(), read(text, lines, fromEnd));
        }
    }
    std::printf("peak resident memory %ld KiB\n", qev::bench::processStatusKiB("VmHWM:"));
    return 0;
}
