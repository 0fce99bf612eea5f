/*
 * Records sent calls in the history file and reads them back, as a list or as one part of one
 * call. Reading goes through existingStore, so a history that does not exist yet gives an empty
 * list or an unknown id and no new file. Exceptions end here as a message on standard error; the
 * two reading commands also turn them into exit status 1.
 */
#include "cli/CommandLineHistory.h"

#include "history/HistoryLocation.h"
#include "history/HistoryStore.h"

#include <QFileInfo>
#include <cstdio>

namespace qev::cli {
namespace {

enum ExitStatus { kDone = 0, kFailure = 1, kUnknown = 2 };

void say(const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stderr);
}

void print(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

// The history as it is; nothing when there is none yet (it is not made by reading it).
std::unique_ptr<history::HistoryStore> existingStore() {
    const QString path = history::historyFilePath();
    if (!QFileInfo::exists(path))
        return nullptr;
    return std::make_unique<history::HistoryStore>(path, history::historyOptions());
}

// The address and page go in through one two-argument arg call, which fills both places at once,
// so a "%7" inside a page is not taken for a placeholder. An asterisk after the outcome marks a
// call whose texts were not kept, which runShow refuses to print.
QString line(const history::HistoryEntry& entry) {
    QString outcome = service::callEndName(entry.end);
    if (!entry.bodiesKept)
        outcome += QStringLiteral("*");
    return QStringLiteral("%1  %2  %3 %4 ms %5 bytes  %6  %7\n")
        .arg(entry.id, 8)
        .arg(entry.started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
        .arg(outcome, -10)
        .arg(entry.durationMs, 7)
        .arg(entry.answerSize, 10)
        .arg(entry.page, entry.address);
}

} // namespace

int runHistoryList(const HistoryListOptions& options) {
    try {
        const std::unique_ptr<history::HistoryStore> store = existingStore();
        if (!store)
            return kDone;
        history::HistoryFilter filter;
        filter.text = options.grep.value_or(QString());
        QByteArray out;
        qint64 before = 0;
        // Pages of at most 1000, so a long list starts at once and holds little.
        for (int left = options.historyLines; left > 0;) {
            // The last id printed is where the next page starts; 0 asks for the first page. With
            // 2500 lines wanted, the pages are 1000, 1000 and 500.
            const QList<history::HistoryEntry> page = store->page(filter, before, qMin(left, 1000));
            for (const history::HistoryEntry& entry : page)
                out += line(entry).toLocal8Bit();
            print(out);
            out.clear();
            // A short page means the history is exhausted. Leaving here also keeps page.last()
            // below from running on an empty list.
            if (page.size() < qMin(left, 1000))
                break;
            left -= static_cast<int>(page.size());
            before = page.last().id;
        }
        return kDone;
    } catch (const std::exception& e) {
        say(QStringLiteral("qevtester: %1\n").arg(messageOf(e)));
        return kFailure;
    }
}

int runShow(const ShowOptions& options) {
    try {
        const std::unique_ptr<history::HistoryStore> store = existingStore();
        const std::optional<history::HistoryCall> call = store ? store->call(options.showId) : std::nullopt;
        if (!call) {
            say(QStringLiteral("qevtester: there is no call %1 in the history\n").arg(options.showId));
            return kUnknown;
        }
        if (!call->entry.bodiesKept) {
            say(QStringLiteral(
                    "qevtester: the texts of call %1 were larger than the history's cap and were not kept\n")
                    .arg(options.showId));
            return kFailure;
        }
        const QString part = options.part.value_or(QStringLiteral("answer"));
        // The answer is the last branch, so a name without a branch here prints the answer too.
        if (part == QLatin1String("request"))
            print(call->requestText.toUtf8());
        else if (part == QLatin1String("request-envelope"))
            print(call->requestEnvelope);
        else if (part == QLatin1String("response-envelope"))
            print(call->responseEnvelope);
        else
            print(call->responseDocument);
        return kDone;
    } catch (const std::exception& e) {
        say(QStringLiteral("qevtester: %1\n").arg(messageOf(e)));
        return kFailure;
    }
}

void saveToHistory(const service::CallRecord& call) {
    try {
        // Opens the store directly and not through existingStore, which would give nothing for the
        // first call ever recorded.
        history::HistoryStore(history::historyFilePath(), history::historyOptions()).record(call);
    } catch (const std::exception& e) {
        say(QStringLiteral("qevtester: the call was not recorded: %1\n").arg(messageOf(e)));
    }
}

} // namespace qev::cli
