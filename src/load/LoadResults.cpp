/*
 * Turns load results into JSON and back, and adds the results of several shards into one. toJson
 * and fromJson mirror each other through countsJson and countsFrom, with errorKindName giving the
 * error keys on both sides; readFile and writeFile add the file handling. Reading checks the
 * values as it goes and throws at the first one it refuses, so a caller gets a whole result or
 * none.
 */
#include "load/LoadResults.h"

#include "platform/core/Exception.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <algorithm>
#include <map>

namespace qev::load {
namespace {

// Written by toJson and demanded exactly by fromJson: with another text here, files written before
// are refused.
constexpr char kFormat[] = "qevtester-load/1";
// A results file larger than this is no file of ours.
constexpr qint64 kMaxResultsBytes = 256LL * 1024 * 1024;

[[noreturn]] void refuse(const QString& why) {
    throw Exception(QStringLiteral("The load results cannot be read: %1").arg(why));
}

std::uint64_t countOf(const QJsonObject& json, const QString& key) {
    const QJsonValue value = json.value(key);
    if (value.isUndefined())
        return 0;
    const double number = value.toDouble(-1);
    if (!value.isDouble() || number < 0 || number != static_cast<double>(static_cast<std::uint64_t>(number)))
        refuse(QStringLiteral("\"%1\" is not a count").arg(key));
    return static_cast<std::uint64_t>(number);
}

// Counts go out as JSON doubles, which hold whole numbers exactly up to 2^53.
QJsonObject countsJson(const CallCounts& counts) {
    QJsonObject errors;
    for (int k = 0; k < kErrorKinds; ++k)
        errors.insert(errorKindName(static_cast<ErrorKind>(k)), static_cast<double>(counts.errors[k]));
    return QJsonObject{
        {QStringLiteral("calls"), static_cast<double>(counts.calls)},
        {QStringLiteral("answers"), static_cast<double>(counts.answers)},
        {QStringLiteral("errors"), errors},
        {QStringLiteral("latency"), QString::fromLatin1(counts.latency.encoded())},
    };
}

CallCounts countsFrom(const QJsonObject& json) {
    CallCounts counts;
    counts.calls = countOf(json, QStringLiteral("calls"));
    counts.answers = countOf(json, QStringLiteral("answers"));
    const QJsonObject errors = json.value(QStringLiteral("errors")).toObject();
    for (int k = 0; k < kErrorKinds; ++k)
        counts.errors[k] = countOf(errors, errorKindName(static_cast<ErrorKind>(k)));
    const QJsonValue latency = json.value(QStringLiteral("latency"));
    if (!latency.isString())
        refuse(QStringLiteral("a \"latency\" is missing"));
    counts.latency = LatencyHistogram::decoded(latency.toString().toLatin1());
    // LoadRecorder adds a call either to the answers or to one error kind, so 10 calls with 8
    // answers must show 2 errors.
    if (counts.answers + counts.errorCount() != counts.calls)
        refuse(QStringLiteral("the answers and errors do not add up to the calls"));
    return counts;
}

} // namespace

// These names are both keys of the JSON and column headings of the HTML table. If one changes,
// counts stored under the old name read as 0, and countsFrom then refuses the file because its sum
// falls short of the calls.
QString errorKindName(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::Refused:
        return QStringLiteral("refused");
    case ErrorKind::TimeOut:
        return QStringLiteral("time-out");
    case ErrorKind::HttpStatus:
        return QStringLiteral("http-status");
    case ErrorKind::Fault:
        return QStringLiteral("fault");
    case ErrorKind::FailedCheck:
        return QStringLiteral("failed-check");
    case ErrorKind::Other:
        break;
    }
    return QStringLiteral("other");
}

std::uint64_t CallCounts::errorCount() const {
    std::uint64_t total = 0;
    for (const std::uint64_t n : errors)
        total += n;
    return total;
}

void CallCounts::add(const CallCounts& other) {
    calls += other.calls;
    answers += other.answers;
    for (int k = 0; k < kErrorKinds; ++k)
        errors[k] += other.errors[k];
    // The histograms themselves are merged because percentiles cannot be added: two p99 values do
    // not give the p99 of both sets together.
    latency.merge(other.latency);
}

QJsonObject LoadResults::toJson() const {
    QJsonArray caseList;
    for (const CaseLoad& c : cases) {
        QJsonObject entry = countsJson(c.counts);
        entry.insert(QStringLiteral("name"), c.name);
        caseList.append(entry);
    }
    QJsonArray seconds;
    for (const SecondLoad& s : perSecond) {
        QJsonObject entry = countsJson(s.counts);
        entry.insert(QStringLiteral("second"), s.second);
        seconds.append(entry);
    }
    // this->seconds is the length of the run; the plain name is the array built above.
    return QJsonObject{
        {QStringLiteral("format"), QLatin1String(kFormat)},
        {QStringLiteral("model"), model},
        {QStringLiteral("asked"), asked},
        {QStringLiteral("seconds"), this->seconds},
        {QStringLiteral("shards"), shards},
        {QStringLiteral("unfinished"), static_cast<double>(unfinished)},
        {QStringLiteral("overall"), countsJson(overall)},
        {QStringLiteral("cases"), caseList},
        {QStringLiteral("perSecond"), seconds},
    };
}

LoadResults LoadResults::fromJson(const QJsonObject& json) {
    if (json.value(QStringLiteral("format")).toString() != QLatin1String(kFormat))
        refuse(QStringLiteral("it is not of the format \"%1\"").arg(QLatin1String(kFormat)));
    LoadResults results;
    results.model = json.value(QStringLiteral("model")).toString();
    if (results.model != QLatin1String("rate") && results.model != QLatin1String("users"))
        refuse(QStringLiteral("its model is neither \"rate\" nor \"users\""));
    results.asked = json.value(QStringLiteral("asked")).toDouble();
    results.seconds = json.value(QStringLiteral("seconds")).toDouble(-1);
    // A missing value reads as -1 and fails here; the negated form would also refuse NaN, for
    // which the comparison is false.
    if (!(results.seconds >= 0))
        refuse(QStringLiteral("\"seconds\" is missing"));
    results.shards = json.value(QStringLiteral("shards")).toInt(0);
    if (results.shards < 1)
        refuse(QStringLiteral("\"shards\" is not a positive number"));
    results.unfinished = countOf(json, QStringLiteral("unfinished"));
    // A missing "overall" becomes an empty object, which countsFrom refuses for lack of a
    // "latency".
    results.overall = countsFrom(json.value(QStringLiteral("overall")).toObject());
    for (const QJsonValue& value : json.value(QStringLiteral("cases")).toArray()) {
        const QJsonObject entry = value.toObject();
        results.cases.push_back({entry.value(QStringLiteral("name")).toString(), countsFrom(entry)});
    }
    int last = -1;
    for (const QJsonValue& value : json.value(QStringLiteral("perSecond")).toArray()) {
        const QJsonObject entry = value.toObject();
        const int second = entry.value(QStringLiteral("second")).toInt(-1);
        // Starting from -1, this refuses a missing second (read as -1), a negative one and a
        // repeated one: 0, 1, 1 stops at the third. Gaps such as 0, 5 pass.
        if (second <= last)
            refuse(QStringLiteral("its seconds are not in order"));
        last = second;
        results.perSecond.push_back({second, countsFrom(entry)});
    }
    return results;
}

LoadResults LoadResults::readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("The load results %1 cannot be read: %2").arg(path, file.errorString()));
    // Tested before readAll, so that a huge file is not first loaded into memory.
    if (file.size() > kMaxResultsBytes)
        throw Exception(QStringLiteral("The load results %1 are larger than 256 MiB").arg(path));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw Exception(
            QStringLiteral("The load results %1 are not JSON: %2").arg(path, error.errorString()));
    // fromJson knows no path, so its message gets the path added here.
    try {
        return fromJson(document.object());
    } catch (const Exception& e) {
        throw Exception(QStringLiteral("%1 (%2)").arg(e.message(), path));
    }
}

void LoadResults::writeFile(const QString& path) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(toJson()).toJson(QJsonDocument::Compact)) < 0 || !file.commit())
        throw Exception(
            QStringLiteral("The load results cannot be written to %1: %2").arg(path, file.errorString()));
}

void LoadResults::merge(const LoadResults& other) {
    // A result without a model takes the other one whole, model included, so a sum can start from
    // one whose model is empty.
    if (model.isEmpty()) {
        *this = other;
        return;
    }
    if (other.model != model)
        throw Exception(QStringLiteral("Load results of a rate and of users cannot be added together"));
    // Two shards asked for 50 calls a second make 100, but runs of 60 s and 61 s count as 61 s,
    // not 121: their times are taken as overlapping.
    asked += other.asked;
    seconds = std::max(seconds, other.seconds);
    shards += other.shards;
    unfinished += other.unfinished;
    overall.add(other.overall);
    // Cases are matched by name, so the shards may list them in different orders; a name not yet
    // known is appended.
    for (const CaseLoad& theirs : other.cases) {
        const auto ours = std::find_if(cases.begin(), cases.end(),
                                       [&](const CaseLoad& c) { return c.name == theirs.name; });
        if (ours == cases.end())
            cases.push_back(theirs);
        else
            ours->counts.add(theirs.counts);
    }
    // The map brings the seconds of both sides into ascending order, which fromJson demands, and
    // starts a second that only the other side has from empty counts. Seconds 0, 1 and 1, 2 become
    // 0, 1, 2, with the two of second 1 added up.
    std::map<int, CallCounts> bySecond;
    for (SecondLoad& s : perSecond)
        bySecond[s.second] = std::move(s.counts);
    for (const SecondLoad& s : other.perSecond)
        bySecond[s.second].add(s.counts);
    perSecond.clear();
    for (auto& [second, counts] : bySecond)
        perSecond.push_back({second, std::move(counts)});
}

} // namespace qev::load
