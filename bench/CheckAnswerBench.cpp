// A large answer checked against its response schema as the window checks it, for bench/checks.sh
// (which times `qevtester --check` itself beside xmllint):
//   bench_check_answer check SCHEMA FILE   the file read into memory (as the call's record holds the
//                                          answer), then checked; prints the check's time and how much
//                                          it added to the peak memory
//   bench_check_answer window SCHEMA FILE  the same check run off the window's thread as the window runs
//                                          it, its report shown on the "Checks" page; prints the longest
//                                          pause of the window's thread meanwhile
#include "checks/SchemaValidator.h"
#include "checks/view/ChecksPage.h"
#include "platform/work/BackgroundWork.h"

#include "ProcessStatus.h"
#include <QApplication>
#include <QElapsedTimer>

#include <QFile>
#include <QTimer>
#include <cstdio>

using namespace qev;

namespace {

QByteArray readWhole(const char* path) {
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", path);
        std::exit(2);
    }
    return file.readAll();
}

int check(const char* schemaPath, const char* documentPath) {
    const auto validator = checks::SchemaValidator::compile(QString::fromLocal8Bit(schemaPath));
    const QByteArray document = readWhole(documentPath);
    const long before = qev::bench::processStatusKiB("VmHWM:");
    QElapsedTimer clock;
    clock.start();
    const checks::ValidationReport report = validator->validate(SharedBytes(document));
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    const long added = qev::bench::processStatusKiB("VmHWM:") - before;
    std::printf("check_seconds %.3f\nproblems %d\nanswer_bytes %lld\npeak_added_bytes %ld\n", seconds,
                report.problemCount, static_cast<long long>(document.size()), added * 1024);
    return 0;
}

int window(int argc, char** argv) {
    QApplication app(argc, argv);
    checks::ChecksPage page;
    page.resize(900, 500);
    page.show();
    const auto validator = checks::SchemaValidator::compile(QString::fromLocal8Bit(argv[2]));
    const SharedBytes document(readWhole(argv[3]));
    // The longest time between two turns of the event loop, measured by a timer that asks for every
    // millisecond.
    QElapsedTimer sinceTurn;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, sinceTurn.restart()); });
    QElapsedTimer clock;
    QObject receiver;
    work::BackgroundWork work(&receiver);
    QTimer::singleShot(50, [&] {
        sinceTurn.start();
        ticker.start();
        clock.start();
        work.run<checks::ValidationReport>(
            [validator, document](std::stop_token) { return validator->validate(document); },
            [&](checks::ValidationReport report) {
                page.showAnswer(QStringLiteral("Answer: %1 problems").arg(report.problemCount), report);
                const qint64 shown = clock.elapsed();
                // A moment after, to count the page's repaint.
                QTimer::singleShot(100, [&, shown] {
                    std::printf("shown_ms %lld\nlongest_pause_ms %lld\n", static_cast<long long>(shown),
                                static_cast<long long>(longest));
                    app.quit();
                });
            });
    });
    return app.exec();
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && QByteArray(argv[1]) == "check")
        return check(argv[2], argv[3]);
    if (argc == 4 && QByteArray(argv[1]) == "window")
        return window(argc, argv);
    std::fprintf(stderr, "usage: bench_check_answer check|window SCHEMA FILE\n");
    return 2;
}
