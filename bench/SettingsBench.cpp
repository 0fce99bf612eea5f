// Settings file speed on the 300 x 40 request schema (about 12,000 values): the window's save and the
// load of its values, each reading or writing the file once, side by side with the same values
// read and written one at a time as before.
#include "SchemaGenerator.h"

#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/SettingsAttachment.h"
#include "client/ClientAssembly.h"
#include "platform/core/ExecutableFolder.h"
#include "platform/ini/ProfileDocument.h"
#include "platform/ini/ProfileFile.h"
#include "platform/ui/DateField.h"
#include "platform/ui/Memo.h"
#include "platform/ui/PageControl.h"
#include "service/QevPortalIntf.h"
#include "settings/PageValues.h"
#include "support/WindowControls.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace qev;
using namespace qev::test;

// The client's window with the benchmark schema remembered and every field filled in.
struct Client {
    QTemporaryDir dir;
    std::unique_ptr<client::ClientAssembly> assembly;
    app::MainWindow* window = nullptr;         // the assembly's
    app::SettingsAttachment* attachment = nullptr; // the assembly's
    // Every stored value: section, key, value, in the order a save writes them.
    struct Value {
        QString section, key, value;
    };
    std::vector<Value> values;

    Client() {
        overrideExecutablePath(dir.filePath(QStringLiteral("qevtester")));
        const QString schema = bench::writeSchemaPair(dir.path());
        ini::ProfileFile(attachmentPath()).writeString(u"SETUP", u"SchemaFile", schema);
        client::ClientAssembly::Parts parts = client::ClientAssembly::windowOnly();
        parts.settings = true;
        assembly = std::make_unique<client::ClientAssembly>(parts);
        window = &assembly->window();
        attachment = assembly->settings();
        window->formCreate();
        fill();
        attachment->settings().saveSettings();
        collect();
    }

    QString attachmentPath() const { return dir.filePath(QStringLiteral("qevtester.boot")); }

    void fill() {
        int n = 0;
        for (int i = 1; i < pcRequest(*window)->count(); ++i) {
            for (QWidget* control : settings::PageValues::takingPart(pcRequest(*window)->widget(i))) {
                ++n;
                if (auto* edit = qobject_cast<QLineEdit*>(control))
                    edit->setText(QStringLiteral("value %1 č").arg(n));
                else if (auto* combo = qobject_cast<QComboBox*>(control))
                    combo->setCurrentIndex(combo->count() - 1);
                else if (auto* date = qobject_cast<ui::DateField*>(control))
                    date->setDate(QDate(2020, 1, 1).addDays(n % 1000));
                else if (auto* memo = qobject_cast<ui::Memo*>(control))
                    memo->setText(QStringLiteral("line %1\r\nline two").arg(n));
            }
        }
    }

    void collect() {
        values.clear();
        QFile raw(attachmentPath());
        raw.open(QIODevice::ReadOnly);
        QString section;
        for (const QByteArray& line : raw.readAll().split('\n')) {
            const QString text = QString::fromUtf8(line).trimmed();
            if (text.startsWith(u'['))
                section = text.mid(1, text.size() - 2);
            else if (text.contains(u'='))
                values.push_back({section, text.section(u'=', 0, 0), text.section(u'=', 1)});
        }
    }
};

Client* theClient = nullptr;

// SaveSettings of the window: every value taken from its control, the file read once and written
// once (temporary file, flush to disk, rename).
void BM_SaveSettings(benchmark::State& state) {
    for (auto _ : state)
        theClient->attachment->settings().saveSettings();
    state.counters["values"] = double(theClient->values.size());
}
BENCHMARK(BM_SaveSettings)->Unit(benchmark::kMillisecond)->Iterations(10);

// The values of LoadSettings: the file read once, every control given its stored value.
void BM_LoadValues(benchmark::State& state) {
    app::MainWindow& w = *theClient->window;
    settings::AppliedValues applied;
    for (auto _ : state) {
        const ini::ProfileDocument file = ini::ProfileDocument::read(theClient->attachmentPath());
        for (int i = 0; i < pcRequest(w)->count(); ++i)
            benchmark::DoNotOptimize(settings::PageValues::load(file, pcRequest(w)->widget(i), applied));
    }
    state.counters["values"] = double(theClient->values.size());
}
BENCHMARK(BM_LoadValues)->Unit(benchmark::kMillisecond)->Iterations(10);

// The same load as the client does it after building the tabs, at start-up and at every "Schema ..."
// choice: into new controls. The tabs are rebuilt, and the events the previous load posted are
// delivered, outside the timing.
void BM_LoadValuesIntoNewTabs(benchmark::State& state) {
    app::MainWindow& w = *theClient->window;
    settings::AppliedValues applied;
    for (auto _ : state) {
        state.PauseTiming();
        theClient->attachment->schemas().buildRequestTabs();
        QCoreApplication::sendPostedEvents();
        state.ResumeTiming();
        const ini::ProfileDocument file = ini::ProfileDocument::read(theClient->attachmentPath());
        for (int i = 0; i < pcRequest(w)->count(); ++i)
            benchmark::DoNotOptimize(settings::PageValues::load(file, pcRequest(w)->widget(i), applied));
    }
    state.counters["values"] = double(theClient->values.size());
}
BENCHMARK(BM_LoadValuesIntoNewTabs)->Unit(benchmark::kMillisecond)->Iterations(5);

// The file part of the load alone: read and parsed once.
void BM_ReadFile(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ini::ProfileDocument::read(theClient->attachmentPath()));
}
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond)->Iterations(10);

// The same values one at a time, each write reading, rewriting and flushing the whole file, each
// read reading and parsing it: timed on the first range(0) values, reported per value and as the
// estimate for all of them.
void BM_SaveValueAtATime(benchmark::State& state) {
    const auto sample = std::size_t(state.range(0));
    const ini::ProfileFile file(theClient->attachmentPath());
    for (auto _ : state)
        for (std::size_t i = 0; i < sample; ++i) {
            const auto& v = theClient->values[i];
            file.writeString(v.section, v.key, v.value);
        }
    state.counters["per_value"] = benchmark::Counter(
        double(sample), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["all_values_s"] =
        benchmark::Counter(double(sample) / double(theClient->values.size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SaveValueAtATime)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_LoadValueAtATime(benchmark::State& state) {
    const auto sample = std::size_t(state.range(0));
    const ini::ProfileFile file(theClient->attachmentPath());
    for (auto _ : state)
        for (std::size_t i = 0; i < sample; ++i) {
            const auto& v = theClient->values[i];
            benchmark::DoNotOptimize(file.readString(v.section, v.key, QString()));
        }
    state.counters["per_value"] = benchmark::Counter(
        double(sample), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["all_values_s"] =
        benchmark::Counter(double(sample) / double(theClient->values.size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadValueAtATime)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    service::registerQevPortalIntf();
    app::Application application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    {
        Client client;
        theClient = &client;
        benchmark::RunSpecifiedBenchmarks();
        theClient = nullptr;
        // Taken apart as the client closes.
        client.assembly.reset();
    }
    benchmark::Shutdown();
    return 0;
}
