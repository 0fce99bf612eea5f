// Two answers of 20,000 rows (2.2 MB each) that differ in 100 places, compared as XML in memory.
// With `--files A B` it compares two files once instead and prints the time, the differences found
// and the growth of the peak resident memory, for bench/compare.sh.
#include "compare/XmlComparison.h"

#include <QElapsedTimer>
#include <QFile>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// The rows answer of bench/send.sh; the second one has 98 changed amounts, a row less and a row more.
QByteArray rowsAnswer(bool second) {
    QByteArray xml = "<Response><RowsResponse><Status>ok</Status>";
    const auto row = [&](int i, int amount) {
        xml += "<Row><Id>" + QByteArray::number(i) + "</Id><Name>Name " + QByteArray::number(i) +
               "</Name><City>City " + QByteArray::number(i % 97) + "</City><Amount>" +
               QByteArray::number(amount) + ".50</Amount><Note>note " + QByteArray::number(i) +
               "</Note></Row>";
    };
    for (int i = 0; i < 20000; ++i) {
        if (second && i == 5001)
            continue;
        row(i, second && i % 200 == 0 && i >= 400 ? i + 1 : i);
        if (second && i == 15001)
            row(99999, 1);
    }
    return xml + "</RowsResponse></Response>";
}

void BM_CompareRows(benchmark::State& state) {
    const QByteArray first = rowsAnswer(false);
    const QByteArray second = rowsAnswer(true);
    qint64 total = 0;
    for (auto _ : state) {
        const auto result =
            qev::compare::compareXml(qev::compare::XmlSource::fromBytes(first, QStringLiteral("a")),
                                     qev::compare::XmlSource::fromBytes(second, QStringLiteral("b")));
        total = result.total;
        benchmark::DoNotOptimize(result);
    }
    if (total != 100)
        state.SkipWithError("not the 100 differences made");
    state.counters["differences"] = static_cast<double>(total);
    state.SetBytesProcessed(state.iterations() * (first.size() + second.size()));
}
BENCHMARK(BM_CompareRows)->Unit(benchmark::kMillisecond);

long statusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::strlen(key)));
    return -1;
}

int compareFiles(const char* a, const char* b) {
    { // the peak so far is forgotten, so the peak after is the comparison's
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
    }
    const long before = statusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    const auto result =
        qev::compare::compareXml(qev::compare::XmlSource::fromFile(QString::fromLocal8Bit(a)),
                                 qev::compare::XmlSource::fromFile(QString::fromLocal8Bit(b)));
    const qint64 ns = timer.nsecsElapsed();
    std::printf("%.2f ms %lld differences %ld KB peak growth\n", static_cast<double>(ns) / 1e6,
                static_cast<long long>(result.total), statusKb("VmHWM:") - before);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--files") == 0)
        return compareFiles(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
