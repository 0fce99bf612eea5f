// The results kept as JSON and read back, parts added up exactly, and files that are not results.
#include "load/LoadResults.h"
#include "platform/core/Exception.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

namespace qev::load {
namespace {

// One made-up call: caseIndex picks one of the two cases in resultsOf, second is the second of the
// run it counts in, and an empty kind means it was answered.
struct Call {
    int caseIndex;
    int second;
    std::int64_t micros;
    std::optional<ErrorKind> kind;
};

// Results holding these calls, as a run would count them.
LoadResults resultsOf(const std::vector<Call>& calls, double seconds) {
    LoadResults results;
    results.model = QStringLiteral("rate");
    results.asked = 50;
    results.seconds = seconds;
    results.cases = {{QStringLiteral("Order"), {}}, {QStringLiteral("session/1-Open"), {}}};
    for (const Call& call : calls) {
        // Seconds get an entry only when a call falls in them, and the entries are kept in
        // ascending order, as the reader of the JSON demands.
        auto second = std::find_if(results.perSecond.begin(), results.perSecond.end(),
                                   [&](const SecondLoad& s) { return s.second == call.second; });
        if (second == results.perSecond.end()) {
            results.perSecond.push_back({call.second, {}});
            std::sort(results.perSecond.begin(), results.perSecond.end(),
                      [](const SecondLoad& a, const SecondLoad& b) { return a.second < b.second; });
            // Searched again because push_back and sort leave the earlier iterator useless: the
            // storage may have moved and the new entry may stand elsewhere.
            second = std::find_if(results.perSecond.begin(), results.perSecond.end(),
                                  [&](const SecondLoad& s) { return s.second == call.second; });
        }
        // Each call is counted in three places: the total, its case and its second. The pointers
        // stay good because perSecond does not change inside this loop.
        for (CallCounts* counts :
             {&results.overall, &results.cases[static_cast<std::size_t>(call.caseIndex)].counts,
              &second->counts}) {
            ++counts->calls;
            if (call.kind)
                ++counts->errors[static_cast<std::size_t>(*call.kind)];
            else
                ++counts->answers;
            // An empty kind also differs from Refused, so answered calls add their latency, and so
            // do faults. A refused call adds none, so the histogram holds calls minus refusals.
            if (call.kind != ErrorKind::Refused)
                counts->latency.add(call.micros);
        }
    }
    return results;
}

std::vector<Call> randomCalls(int count, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::lognormal_distribution<double> latency(std::log(3000.0), 1.0);
    std::vector<Call> calls;
    for (int i = 0; i < count; ++i) {
        std::optional<ErrorKind> kind;
        // Refused is tested first, so index 0, divisible by both numbers, is a refusal. Of 20,000
        // calls 207 are refused and 222 are faults.
        if (i % 97 == 0)
            kind = ErrorKind::Refused;
        else if (i % 89 == 0)
            kind = ErrorKind::Fault;
        // Cases alternate and seconds run from 0 to 19. The + 1 keeps a latency cut to 0 at 1 µs
        // or more. A braced list is evaluated from left to right, so the second is drawn before
        // the latency and a seed gives the same order of draws with each compiler.
        calls.push_back(
            {i % 2, static_cast<int>(random() % 20), static_cast<std::int64_t>(latency(random)) + 1, kind});
    }
    return calls;
}

// Percentiles are compared besides the histograms, so that one read back from JSON also has to
// answer queries alike.
void expectSame(const CallCounts& a, const CallCounts& b) {
    EXPECT_EQ(a.calls, b.calls);
    EXPECT_EQ(a.answers, b.answers);
    EXPECT_EQ(a.errors, b.errors);
    EXPECT_EQ(a.latency, b.latency);
    for (const double percent : {50.0, 90.0, 99.0, 99.9, 99.99, 100.0})
        EXPECT_EQ(a.latency.percentile(percent), b.latency.percentile(percent)) << percent;
}

// The calls are cut at 12,000 into unequal parts, and whole counts the same calls in one go as the
// measure for the merge.
TEST(LoadResults, TwoShardsMergedEqualOneRunOfTheSameLatencies) {
    const std::vector<Call> calls = randomCalls(20'000, 99);
    const std::vector<Call> first(calls.begin(), calls.begin() + 12'000);
    const std::vector<Call> second(calls.begin() + 12'000, calls.end());
    const LoadResults whole = resultsOf(calls, 20);

    // Each part through its JSON file, as two machines would hand them on.
    QTemporaryDir folder;
    const QString a = folder.filePath(QStringLiteral("a.json"));
    const QString b = folder.filePath(QStringLiteral("b.json"));
    // The parts differ in length, 20 s and 19.5 s, and each is asked for 25. Merging must keep the
    // longer time, as for parts run side by side, but add the rates to 50.
    LoadResults partA = resultsOf(first, 20);
    partA.asked = 25;
    LoadResults partB = resultsOf(second, 19.5);
    partB.asked = 25;
    partA.writeFile(a);
    partB.writeFile(b);
    // Starts from an empty result that takes its model and cases from the first part. It must not
    // count as a part itself: two merges give 2 shards, not 3.
    LoadResults merged;
    merged.merge(LoadResults::readFile(a));
    merged.merge(LoadResults::readFile(b));

    EXPECT_EQ(merged.shards, 2);
    EXPECT_DOUBLE_EQ(merged.seconds, 20);
    EXPECT_DOUBLE_EQ(merged.asked, 50);
    expectSame(merged.overall, whole.overall);
    // Sizes are fatal checks because the loops below index both sides.
    ASSERT_EQ(merged.cases.size(), whole.cases.size());
    for (std::size_t c = 0; c < whole.cases.size(); ++c) {
        EXPECT_EQ(merged.cases[c].name, whole.cases[c].name);
        expectSame(merged.cases[c].counts, whole.cases[c].counts);
    }
    ASSERT_EQ(merged.perSecond.size(), whole.perSecond.size());
    for (std::size_t s = 0; s < whole.perSecond.size(); ++s) {
        EXPECT_EQ(merged.perSecond[s].second, whole.perSecond[s].second);
        expectSame(merged.perSecond[s].counts, whole.perSecond[s].counts);
    }
}

TEST(LoadResults, JsonReadsBackTheSame) {
    const LoadResults results = resultsOf(randomCalls(3000, 5), 20);
    const LoadResults back = LoadResults::fromJson(results.toJson());
    EXPECT_EQ(back.model, results.model);
    EXPECT_DOUBLE_EQ(back.seconds, results.seconds);
    expectSame(back.overall, results.overall);
    EXPECT_EQ(back.perSecond.size(), results.perSecond.size());
    // Comparing the whole JSON also covers fields that have no check of their own here.
    EXPECT_EQ(back.toJson(), results.toJson());
}

TEST(LoadResults, FilesThatAreNoResultsAreRefusedNamingTheFile) {
    QTemporaryDir folder;
    const QJsonObject good = resultsOf(randomCalls(100, 3), 5).toJson();
    // Works on a copy, so each row breaks one entry and leaves the others as they were. Inserting
    // an existing key replaces its value.
    const auto with = [&](const QString& key, const QJsonValue& value) {
        QJsonObject changed = good;
        changed.insert(key, value);
        return QJsonDocument(changed).toJson();
    };
    QJsonObject overall = good.value(QStringLiteral("overall")).toObject();
    // The results hold 100 calls, so a million no longer agrees with the answers and errors beside
    // it.
    overall.insert(QStringLiteral("calls"), 1e6);
    QJsonObject badLatency = good.value(QStringLiteral("overall")).toObject();
    // Keeps the right prefix, so the failure comes from the part after it.
    badLatency.insert(QStringLiteral("latency"), QStringLiteral("v1:!!"));
    QJsonArray backwards;
    // Prepending while reading forwards reverses the list, which breaks the ascending order of the
    // seconds.
    for (const QJsonValue& second : good.value(QStringLiteral("perSecond")).toArray())
        backwards.prepend(second);
    struct Case {
        QByteArray bytes;
        const char* reason;
    };
    for (const Case& c : std::vector<Case>{
             {"not json", "are not JSON"},
             {"[1,2]", "are not JSON"},
             {with(QStringLiteral("format"), QStringLiteral("other/1")), "format"},
             {with(QStringLiteral("model"), QStringLiteral("both")), "model"},
             {with(QStringLiteral("shards"), 0), "shards"},
             {with(QStringLiteral("overall"), overall), "do not add up"},
             {with(QStringLiteral("overall"), badLatency), "histogram"},
             {with(QStringLiteral("perSecond"), backwards), "not in order"},
             {with(QStringLiteral("unfinished"), -3), "not a count"},
         }) {
        const QString path = folder.filePath(QStringLiteral("bad.json"));
        QFile file(path);
        // Each row reuses the same file. Truncating removes the rest of a longer earlier row, and
        // closing before the read makes sure the bytes have been written out.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        try {
            LoadResults::readFile(path);
            ADD_FAILURE() << "read: " << c.reason;
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.reason))) << e.message().toStdString();
            // The path must be in the message as well as the reason, since a merge reads several
            // files.
            EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
        }
    }
    // A file that cannot be opened raises the same exception type as one with wrong contents.
    EXPECT_THROW(LoadResults::readFile(folder.filePath(QStringLiteral("missing.json"))), Exception);

    // Both results are empty of calls and differ only in their model, so the refusal can come from
    // nothing else.
    LoadResults users = resultsOf({}, 1);
    users.model = QStringLiteral("users");
    LoadResults rate = resultsOf({}, 1);
    EXPECT_THROW(rate.merge(users), Exception);
}

} // namespace
} // namespace qev::load
