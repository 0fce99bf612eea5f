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
#include <ctime>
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

// This thread's processor time in milliseconds: what an answer costs, whatever else the machine runs.
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Reading {
    std::vector<double> ms;    // each answer, wall time
    std::vector<double> cpuMs; // each answer, processor time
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
    double cpu = cpuMs();
    const int count = text->characterCount();
    QString line = text->textAtOffset(fromEnd ? count : 0, QAccessible::LineBoundary, &start, &end);
    r.ms.push_back(clock.nsecsElapsed() / 1e6);
    r.cpuMs.push_back(cpuMs() - cpu);
    r.characters += line.size();
    for (int i = 1; i < lines; ++i) {
        clock.restart();
        cpu = cpuMs();
        line = fromEnd ? text->textBeforeOffset(start, QAccessible::LineBoundary, &start, &end)
                       : text->textAfterOffset(start, QAccessible::LineBoundary, &start, &end);
        r.ms.push_back(clock.nsecsElapsed() / 1e6);
        r.cpuMs.push_back(cpuMs() - cpu);
        r.characters += line.size();
        if (line.isEmpty())
            break;
    }
    r.rssGrowthKiB = qev::bench::processStatusKiB("VmRSS:") - rssBefore;
    return r;
}

void report(const char* what, const Reading& r) {
    std::vector<double> rest(r.ms.begin() + 1, r.ms.end());
    std::vector<double> restCpu(r.cpuMs.begin() + 1, r.cpuMs.end());
    std::sort(rest.begin(), rest.end());
    std::sort(restCpu.begin(), restCpu.end());
    const auto at = [](const std::vector<double>& v, double q) {
        return v.empty() ? 0.0 : v[std::min(v.size() - 1, static_cast<size_t>(q * double(v.size())))];
    };
    const auto over = std::count_if(rest.begin(), rest.end(), [](double ms) { return ms > 50; });
    std::printf("%s:\n  first answer %.2f ms (processor %.2f ms)\n", what, r.ms.front(), r.cpuMs.front());
    std::printf("  then %zu lines (%lld characters): median %.3f ms, 99th percentile %.3f ms, longest %.2f ms "
                "(processor: longest %.2f ms), over 50 ms: %lld\n",
                rest.size(), static_cast<long long>(r.characters), at(rest, 0.5), at(rest, 0.99),
                rest.empty() ? 0.0 : rest.back(), restCpu.empty() ? 0.0 : restCpu.back(),
                static_cast<long long>(over));
    std::printf("  resident memory while reading %+ld KiB\n", r.rssGrowthKiB);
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
