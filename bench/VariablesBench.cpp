// A request of 1 MB holding 10,000 placeholders (100 names, in element text and attribute values) resolved
// by the client's resolver, beside a plain std::regex replace of the same placeholders. With
// `--write FILE` it writes the request instead, for bench/variables.sh to give envsubst.
#include "variables/PlaceholderText.h"
#include "variables/VariableSources.h"

#include <QFile>
#include <benchmark/benchmark.h>
#include <cstring>
#include <map>
#include <regex>
#include <string>

namespace {

constexpr int kNames = 100;
constexpr int kPlaceholders = 10000;
constexpr qsizetype kTextBytes = 1024 * 1024;

QString request() {
    QString text = QStringLiteral("<Requests><Orders>");
    // Filler per order, so that 5,000 orders come near kTextBytes: (1048576 - 64) / 5000 is 209,
    // and taking off 60 for the markup leaves 149 characters. The resulting size is approximate.
    const int filler = int((kTextBytes - 64) / (kPlaceholders / 2)) - 60;
    for (int i = 0; i < kPlaceholders / 2; ++i) {
        // Two placeholders per order, one in an attribute and one in element text. As 7 and 100
        // share no factor, the second also runs through all 100 names: order 1 uses v1 and v7,
        // order 15 uses v15 and v5.
        text += QStringLiteral("<Order id=\"${v%1}\"><Note>%2</Note><Customer>${v%3}</Customer></Order>")
                    .arg(i % kNames)
                    .arg(QString(std::max(filler, 1), u'x'))
                    .arg((i * 7) % kNames);
    }
    return text + QStringLiteral("</Orders></Requests>");
}

qev::variables::VariableSources sources() {
    auto layer =
        std::make_shared<qev::variables::VariableLayer>(qev::variables::ValueOrigin::Environment, "b.env");
    // The names v0 to v99 must match those request() writes. The ampersand in the values is a
    // character that XML text has to escape.
    for (int i = 0; i < kNames; ++i)
        layer->set(QStringLiteral("v%1").arg(i), QStringLiteral("value %1 & more").arg(i));
    qev::variables::VariableSources made;
    made.setLayer(layer);
    return made;
}

void BM_ParseAndResolve(benchmark::State& state) {
    const QString text = request();
    const auto values = sources();
    for (auto _ : state) {
        // Parsing stays inside the timed loop; BM_ResolveParsed keeps it outside, so the gap
        // between the two is the cost of parsing.
        const auto parsed = qev::variables::PlaceholderText::parse(text, qev::variables::TextKind::Xml,
                                                                   qev::variables::TextPlace::file("b.xml"));
        benchmark::DoNotOptimize(parsed.resolve(values));
    }
    state.counters["placeholders"] = kPlaceholders;
    // The request is plain ASCII, so its length in UTF-16 units equals its UTF-8 bytes and the
    // rate compares with BM_RegexReplace.
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ParseAndResolve)->Unit(benchmark::kMillisecond);

void BM_ResolveParsed(benchmark::State& state) {
    const QString text = request();
    const auto values = sources();
    const auto parsed = qev::variables::PlaceholderText::parse(text, qev::variables::TextKind::Xml,
                                                               qev::variables::TextPlace::file("b.xml"));
    for (auto _ : state)
        benchmark::DoNotOptimize(parsed.resolve(values));
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ResolveParsed)->Unit(benchmark::kMillisecond);

// The naive way: a regular expression over the UTF-8 text, each match looked up in a map and escaped
// (element text only: it cannot tell where a placeholder stands).
void BM_RegexReplace(benchmark::State& state) {
    const std::string text = request().toStdString();
    std::map<std::string, std::string> values;
    // The ampersand is stored already escaped, so the timed loop only copies values.
    for (int i = 0; i < kNames; ++i)
        values["v" + std::to_string(i)] = "value " + std::to_string(i) + " &amp; more";
    const std::regex placeholder(R"(\$\{([A-Za-z0-9_.-]+)\})");
    for (auto _ : state) {
        std::string out;
        // Room for the growth, to avoid reallocating: "${v12}" has 6 characters and its value 19,
        // so 10,000 placeholders add 130,000.
        out.reserve(text.size() + 200000);
        auto from = text.cbegin();
        for (std::sregex_iterator it(text.cbegin(), text.cend(), placeholder), end; it != end; ++it) {
            // "from" is the end of the previous match, so this copies the untouched text between
            // two placeholders.
            out.append(from, (*it)[0].first);
            out += values.at((*it)[1].str());
            from = (*it)[0].second;
        }
        // The tail after the last match; without a match it would be the whole text.
        out.append(from, text.cend());
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * qint64(text.size()));
}
BENCHMARK(BM_RegexReplace)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Checked before the benchmark library reads the arguments; any other form of the command line
    // goes on to the benchmarks.
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
        QFile file(QString::fromLocal8Bit(argv[2]));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(request().toUtf8());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
