/*
 * Runs a load test, or adds up the result files of several parts, and reports both the same way.
 * The options first become a LoadSetup and the requests are read, so unusable input ends with
 * status 2 before a call is sent. The results then pass to report, which prints the table, writes
 * the requested files and derives the exit status.
 */
#include "cli/CommandLineLoad.h"

#include "load/LoadHtmlReport.h"
#include "load/LoadTable.h"
#include "platform/core/Exception.h"
#include "variables/RunValues.h"

#include <QFileInfo>
#include <cstdio>
#include <unistd.h>

namespace qev::cli {
namespace {

enum ExitStatus { kPassed = 0, kFailed = 1, kUnreadable = 2 };

void writeOut(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void writeError(const QString& text) {
    std::fputs(QStringLiteral("qevtester: %1\n").arg(text).toLocal8Bit().constData(), stderr);
}

// The table, the reports and the verdict of the results.
int report(const load::LoadResults& results, const LoadReportOptions& options, const QString& title) {
    // The table is printed before the files are written, so a report that cannot be written does
    // not cost the user the results.
    writeOut(load::loadTable(results));
    try {
        if (!options.jsonFile.isEmpty())
            results.writeFile(options.jsonFile);
        if (!options.htmlFile.isEmpty())
            load::writeLoadHtmlReport(results, title, options.htmlFile);
    } catch (const std::exception& e) {
        writeError(messageOf(e));
        return kUnreadable;
    }
    int status = kPassed;
    // The loop does not stop at the first crossed condition, so one run names each of them.
    for (const load::FailCondition& condition : options.failIf) {
        if (condition.crossed(results)) {
            writeError(QStringLiteral("--fail-if crossed: %1").arg(condition.describe(results)));
            status = kFailed;
        }
    }
    // Without an answered call there are no latencies to judge, so the run fails even when no
    // --fail-if was given.
    if (results.overall.latency.count() == 0) {
        writeError(QStringLiteral("no call got an answer"));
        status = kFailed;
    }
    return status;
}

} // namespace

int runLoadCommand(const LoadOptions& options) {
    load::LoadSetup setup;
    load::LoadShape& shape = setup.shape;
    // A given rate selects the rate model and sets users to 0; otherwise rate is 0 and users
    // count. Either figure goes through the shard, which gives this part's share.
    shape.model = options.rate ? load::LoadModel::Rate : load::LoadModel::Users;
    shape.rate = options.rate ? options.shard.rate(*options.rate) : 0;
    shape.users = options.rate ? 0 : options.shard.users(options.users);
    // Dereferenced without a test: the caller must have made sure that a duration is set.
    shape.duration = *options.duration;
    shape.ramp = options.ramp;
    shape.warmup = options.warmup;
    shape.maxInFlight = options.maxInFlight;
    shape.timeout = options.timeout;
    shape.firstSequence = options.shard.firstSequence();
    setup.check = options.check;
    setup.call.ssl = options.ssl;
    load::LoadRequests requests;
    try {
        // Only a folder counts as a suite when the run's values are looked up; for a single file
        // the suite is empty.
        const QString suite = QFileInfo(options.path).isDir() ? options.path : QString();
        const variables::RunValues values = runValuesOf(options, suite);
        setup.call.address = resolvedAddress(options, values);
        // Must be set before readLoadRequests below, which is given these values.
        setup.values = values.sources;
        const service::CallProof proof = callProof(options, values);
        setup.call.credentials = proof.credentials;
        setup.call.wsSecurity = proof.wsSecurity;
        requests = load::readLoadRequests(options.path, options.check, options.schema.value_or(QString()),
                                          options.responseSchema.value_or(QString()), setup.values);
    } catch (const std::exception& e) {
        writeError(messageOf(e));
        return kUnreadable;
    }

    // The status line rewrites itself with a carriage return and an erase sequence, which would
    // only litter a redirected standard error.
    const bool status = isatty(STDERR_FILENO) != 0;
    const auto progress = [status](const load::LoadProgress& p) {
        if (status)
            std::fputs(("\r\x1b[K" + load::statusLine(p)).toLocal8Bit().constData(), stderr);
    };
    load::LoadResults results = load::runLoad(requests, setup, progress);
    if (status)
        std::fputs("\r\x1b[K", stderr);
    if (options.shard.count > 1)
        writeOut(QStringLiteral("part %1 of %2\n").arg(options.shard.index).arg(options.shard.count));
    return report(results, options, QFileInfo(options.path).fileName());
}

int mergeLoadCommand(const MergeOptions& options) {
    load::LoadResults merged;
    try {
        for (const QString& file : options.files)
            merged.merge(load::LoadResults::readFile(file));
    } catch (const std::exception& e) {
        writeError(messageOf(e));
        return kUnreadable;
    }
    return report(merged, options, QStringLiteral("%1 parts").arg(merged.shards));
}

} // namespace qev::cli
