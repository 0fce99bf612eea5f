// Request editor speed on a large request schema: building and laying out every tab, assembling one
// request.
#include "SchemaGenerator.h"

#include "editor/FieldLayout.h"
#include "editor/RequestAssembler.h"
#include "editor/RequestTabBuilder.h"
#include "platform/ui/Memo.h"
#include "platform/ui/PageControl.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

using namespace qev;

// The part of the main window the editor works on, shown as the tester sees it.
struct Window {
    QWidget window;
    ui::PageControl* pcRequest = new ui::PageControl(&window);
    ui::Memo* mCustom = new ui::Memo;
    QPushButton* btnRequest = new QPushButton(QStringLiteral("Pošlji"), &window);
    QCheckBox* cbCopyRequest = new QCheckBox(QStringLiteral("Shrani v Poljubno"), &window);
    std::shared_ptr<const schema::Schema> requestSchema;
    QTemporaryDir dir;
    QString schemaFile = bench::writeSchemaPair(dir.path());

    Window() {
        window.resize(950, 700);
        pcRequest->setGeometry(0, 40, 950, 250);
        pcRequest->addTab(mCustom, QStringLiteral("Poljubno"));
        window.show();
        QApplication::processEvents();
    }

    void generate() {
        editor::RequestTabBuilder(&window, pcRequest, btnRequest).buildRequestTabs(schemaFile, requestSchema);
    }

    void removeRequestTabs() {
        while (pcRequest->count() > 1) {
            std::unique_ptr<QWidget> page(pcRequest->widget(pcRequest->count() - 1));
            pcRequest->removeTab(pcRequest->count() - 1);
        }
    }
};

// Made in main(), between the application's start and its end.
Window* theWindow = nullptr;

Window& window() {
    return *theWindow;
}

// Generation from scratch: load, 300 tabs of 40 fields (12,000 labels and controls), layout pass.
void BM_GenerateAllTabs(benchmark::State& state) {
    Window& w = window();
    for (auto _ : state) {
        state.PauseTiming();
        w.removeRequestTabs();
        state.ResumeTiming();
        w.generate();
        QApplication::processEvents(); // the shown page lays itself out and paints
    }
    state.counters["tabs"] = w.pcRequest->count() - 1;
}
BENCHMARK(BM_GenerateAllTabs)->Unit(benchmark::kMillisecond)->Iterations(5);

// Generation over an earlier one: the old tabs are destroyed first. Once with the events of the
// earlier generation handled, as after the tester chose "Schema ...", and once right after it.
void BM_RegenerateAllTabs(benchmark::State& state) {
    Window& w = window();
    const bool settled = state.range(0) != 0;
    w.generate();
    for (auto _ : state) {
        if (settled) {
            state.PauseTiming();
            QApplication::processEvents();
            state.ResumeTiming();
        }
        w.generate();
    }
    QApplication::processEvents();
}
BENCHMARK(BM_RegenerateAllTabs)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("settled")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// One layout pass over every request tab, as at the end of generation.
void BM_LayoutAllTabs(benchmark::State& state) {
    Window& w = window();
    w.generate();
    for (auto _ : state)
        for (int i = 1; i < w.pcRequest->count(); ++i)
            editor::layoutRequestTab(w.pcRequest->widget(i));
}
BENCHMARK(BM_LayoutAllTabs)->Unit(benchmark::kMillisecond);

void BM_AssembleOneRequest(benchmark::State& state) {
    Window& w = window();
    w.generate();
    w.pcRequest->setCurrentIndex(w.pcRequest->count() / 2);
    w.cbCopyRequest->setChecked(state.range(0) != 0);
    const editor::RequestAssembler assembler(w.pcRequest, w.mCustom, w.cbCopyRequest);
    xml::XmlDocument xdRequest;
    for (auto _ : state)
        benchmark::DoNotOptimize(assembler.buildRequestText(w.requestSchema.get(), xdRequest));
}
BENCHMARK(BM_AssembleOneRequest)->Arg(0)->Arg(1)->ArgName("copy")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const auto w = std::make_unique<Window>();
    theWindow = w.get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
