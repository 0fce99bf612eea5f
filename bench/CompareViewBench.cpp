// Two answers compared in the comparison view as a tester opens it, for bench/compare_view.sh:
//   bench_compare_view A B   the files read into memory (as the history hands them over), then compared,
//                            laid out, aligned and marked off the window's thread and shown; then every
//                            difference walked with "Next difference" and the first side scrolled from
//                            top to bottom in 200 jumps, the second following. Prints the time until
//                            both sides were painted with every mark, the longest pause of the window's
//                            thread (a timer asking for every millisecond), the longest single step, and
//                            the growth of the peak memory beside the two answers' size.
//   bench_compare_view A B --hold S   the same, then the window stays S seconds on the second
//                            difference (to look at it, or take a screenshot under Xvfb).
#include "compare/view/CompareView.h"
#include "platform/ui/LargeTextView.h"

#include "ProcessStatus.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <functional>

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

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 5 && qstrcmp(argv[3], "--hold") == 0)) {
        std::fprintf(stderr, "usage: bench_compare_view A B [--hold SECONDS]\n");
        return 2;
    }
    const int hold = argc == 5 ? std::atoi(argv[4]) : 0;
    QApplication app(argc, argv);
    const QByteArray first = readWhole(argv[1]);
    const QByteArray second = readWhole(argv[2]);
    compare::CompareView view;
    view.resize(1100, 700);
    view.show();
    auto* firstText = view.findChild<ui::LargeTextView*>(QStringLiteral("MemoFirstDocument"));
    auto* secondText = view.findChild<ui::LargeTextView*>(QStringLiteral("MemoSecondDocument"));
    auto* list = view.findChild<QTreeWidget*>(QStringLiteral("lvDifferences"));
    auto* next = view.findChild<QPushButton*>(QStringLiteral("btnNextDifference"));

    QElapsedTimer sinceTurn;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, sinceTurn.restart()); });
    QElapsedTimer clock;
    qint64 shown = 0;
    qint64 longestStep = 0;
    long before = 0;
    // One step as the tester makes it, painted at once; its time counted.
    const auto step = [&](const std::function<void()>& f) {
        QElapsedTimer took;
        took.start();
        f();
        firstText->viewport()->repaint();
        secondText->viewport()->repaint();
        longestStep = std::max(longestStep, took.elapsed());
        QCoreApplication::processEvents();
    };
    QObject::connect(&view, &compare::CompareView::compared, [&] {
        firstText->viewport()->repaint();
        secondText->viewport()->repaint();
        shown = clock.elapsed();
        QTimer::singleShot(50, [&] {
            for (int k = 0; k < list->topLevelItemCount(); ++k)
                step([&] { next->click(); });
            QScrollBar* bar = firstText->verticalScrollBar();
            for (int k = 0; k <= 200; ++k)
                step([&] { bar->setValue(int(qint64(bar->maximum()) * k / 200)); });
            const long growth = bench::processStatusKiB("VmHWM:") - before;
            std::printf(
                "shown_ms %lld\ndifferences %d\nlongest_pause_ms %lld\nlongest_step_ms %lld\n"
                "answers_bytes %lld\npeak_growth_bytes %lld\ntop_lines_apart %lld\n",
                static_cast<long long>(shown), list->topLevelItemCount(), static_cast<long long>(longest),
                static_cast<long long>(longestStep), static_cast<long long>(first.size() + second.size()),
                static_cast<long long>(growth) * 1024,
                static_cast<long long>(firstText->bytes().first(firstText->topOffset()).count('\n') -
                                       secondText->bytes().first(secondText->topOffset()).count('\n')));
            if (hold <= 0) {
                app.quit();
                return;
            }
            list->setCurrentItem(list->topLevelItem(std::min(1, list->topLevelItemCount() - 1)));
            QTimer::singleShot(hold * 1000, &app, &QCoreApplication::quit);
        });
    });
    QTimer::singleShot(100, [&] {
        before = bench::processStatusKiB("VmHWM:");
        sinceTurn.start();
        ticker.start();
        clock.start();
        view.compare({QStringLiteral("first"), first}, {QStringLiteral("second"), second});
    });
    return app.exec();
}
