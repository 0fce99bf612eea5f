/*
 * Picks the recorded case that answers a request, together with the behaviour that goes with it.
 * The constructor sorts the cases into lookup tables once and refuses rules that name a case the
 * suite lacks. From then on dispatch() only reads those tables; the one thing it changes is the
 * atomic turn counter of a sequence rule. A request passes the rules, exactMatch(), nearest() and
 * the default case until one of them gives an answer. The Dispatch handed back points into cases_,
 * so it must not outlive the dispatcher.
 */
#include "mock/MockDispatcher.h"

#include "compare/CompareError.h"
#include "compare/XmlComparison.h"
#include "mock/MockError.h"

#include <limits>

namespace qev::mock {

// A text that does not parse, or parses without a root, leaves a null document, which the
// dispatcher takes as "no XML"; the text is kept either way for the comparison of plain requests.
IncomingRequest IncomingRequest::read(const QString& text) {
    IncomingRequest r;
    r.text = text;
    try {
        r.document = xml::XmlDocument::parseText(text, QStringLiteral("request"));
        if (!r.document.root())
            r.document = xml::XmlDocument();
    } catch (const xml::XmlError&) {
        r.document = xml::XmlDocument();
    }
    return r;
}

MockDispatcher::MockDispatcher(std::vector<RecordedCase> cases, MockRules rules)
    : cases_(std::move(cases)), rules_(std::move(rules)) {
    // Cases that ignore the same paths share one group, so a request is brought into canonical
    // form once a group and not once a case: 500 cases with 2 different sets of ignored paths cost
    // two passes.
    QHash<QString, int> groupOf;
    for (int i = 0; i < static_cast<int>(cases_.size()); ++i) {
        const RecordedCase& c = cases_[static_cast<std::size_t>(i)];
        byName_.insert(c.name, i);
        // A case without a request can still answer through a rule or as the default, as byName_
        // already holds it, but no request can match it exactly.
        if (c.requestText.isEmpty())
            continue;
        if (!c.requestIsXml) {
            textCases_[c.canonical.hash].push_back(i);
            continue;
        }
        auto g = groupOf.constFind(c.ignoreKey);
        if (g == groupOf.constEnd()) {
            g = groupOf.insert(c.ignoreKey, static_cast<int>(groups_.size()));
            groups_.push_back({c.ignored, {}});
        }
        groups_[static_cast<std::size_t>(*g)].byHash[c.canonical.hash].push_back(i);
    }
    // The names are checked here so that dispatch() can use what find() returns for a rule or the
    // default without testing it for null.
    const QString rulesPath = rules_.path.isEmpty() ? QString::fromLatin1(kRulesFile) : rules_.path;
    for (const MockRule& rule : rules_.rules)
        for (const QString& name : rule.cases)
            if (!byName_.contains(name))
                throw MockError(QStringLiteral("%1, line %2: the suite has no case '%3'")
                                    .arg(rulesPath)
                                    .arg(rule.line)
                                    .arg(name));
    if (rules_.defaultCase && !byName_.contains(*rules_.defaultCase))
        throw MockError(QStringLiteral("%1, line %2: the suite has no case '%3'")
                            .arg(rulesPath)
                            .arg(rules_.defaultLine)
                            .arg(*rules_.defaultCase));
    // Each rule gets a counter, starting at 0, though only sequences use theirs: the index of a
    // rule is then the index of its counter.
    turns_ = std::make_unique<std::atomic<unsigned>[]>(rules_.rules.size());
}

const RecordedCase* MockDispatcher::find(const QString& name) const {
    const auto i = byName_.constFind(name);
    return i == byName_.constEnd() ? nullptr : &cases_[static_cast<std::size_t>(*i)];
}

// The hash only narrows the search; the canonical forms are compared as well, since different
// requests may share a hash. Among equal cases of a group the one recorded first wins.
const RecordedCase* MockDispatcher::exactMatch(const IncomingRequest& request,
                                               QHash<QString, QString>& values) const {
    if (request.document.isNull()) {
        const CanonicalRequest form = canonicalText(request.text);
        const auto found = textCases_.find(form.hash);
        if (found != textCases_.end())
            for (int i : found->second)
                if (cases_[static_cast<std::size_t>(i)].canonical.form == form.form)
                    return &cases_[static_cast<std::size_t>(i)];
        return nullptr;
    }
    for (const Group& group : groups_) {
        const CanonicalRequest form = canonicalRequest(request.document.root(), group.ignored);
        const auto found = group.byHash.find(form.hash);
        if (found == group.byHash.end())
            continue;
        for (int i : found->second) {
            const RecordedCase& c = cases_[static_cast<std::size_t>(i)];
            if (c.canonical.form != form.form)
                continue;
            // An equal form is not enough: when templateValues() yields nothing, the next
            // candidate is tried, and `values` stays untouched until a case is taken.
            if (auto taken = templateValues(c, form.ignoredValues)) {
                values = std::move(*taken);
                return &c;
            }
        }
    }
    return nullptr;
}

// Compares the request with the XML cases one after another, so its cost grows with the suite;
// dispatch() comes here only after the rules and the exact match have failed.
const RecordedCase* MockDispatcher::nearest(const IncomingRequest& request, QString* firstDifference) const {
    const RecordedCase* best = nullptr;
    qint64 least = std::numeric_limits<qint64>::max();
    QString bestDifference;
    const SharedBytes incoming(request.text.toUtf8());
    for (const RecordedCase& c : cases_) {
        if (!c.requestIsXml || request.document.isNull())
            continue;
        compare::CompareOptions options;
        options.ignored = c.ignored;
        options.maxReported = 1;
        try {
            const compare::ComparisonResult result = compare::compareXml(
                compare::XmlSource::fromBytes(c.requestUtf8, c.name),
                compare::XmlSource::fromBytes(incoming, QStringLiteral("request")), options);
            // Strictly less, so the earlier case wins a tie: totals of 5, 3 and 3 pick the second
            // case.
            if (result.total < least) {
                least = result.total;
                best = &c;
                bestDifference = result.differences.empty()
                                     ? QStringLiteral("none but the values of placeholders")
                                     : compare::differenceLine(result.differences.front());
            }
        } catch (const compare::CompareError&) {
            // A case that cannot be compared drops out of the search instead of failing the
            // request.
            continue;
        }
    }
    if (firstDifference)
        *firstDifference = bestDifference;
    return best;
}

Dispatch MockDispatcher::dispatch(const IncomingRequest& request) const {
    Dispatch d;
    if (!request.document.isNull() && !rules_.rules.empty()) {
        const XPathContext context(request.document.get(), *rules_.namespaces);
        for (std::size_t r = 0; r < rules_.rules.size(); ++r) {
            const MockRule& rule = rules_.rules[r];
            bool all = true;
            for (const RuleCondition& condition : rule.conditions) {
                if (!condition.xpath.matches(context.get(), condition.value)) {
                    all = false;
                    break;
                }
            }
            if (!all)
                continue;
            // The counter moves only when the rule has matched, and fetch_add gives concurrent
            // requests different turns. With three cases the turns 0, 1, 2, 3 answer with cases 0,
            // 1, 2, 0.
            const unsigned turn = rule.sequence ? turns_[r].fetch_add(1) : 0;
            d.way = Dispatch::Way::Rule;
            d.answering =
                find(rule.cases[static_cast<qsizetype>(turn % static_cast<unsigned>(rule.cases.size()))]);
            // The case's behaviour goes in first and the rule's is laid over it; the other order
            // would let the case win.
            d.behaviour = d.answering->behaviour;
            d.behaviour.overlay(rule.behaviour);
            return d;
        }
    }
    if (const RecordedCase* c = exactMatch(request, d.values)) {
        d.way = Dispatch::Way::Exact;
        d.answering = c;
        d.behaviour = c->behaviour;
        return d;
    }
    if (rules_.nearest) {
        if (const RecordedCase* c = nearest(request, nullptr)) {
            d.way = Dispatch::Way::Nearest;
            d.answering = c;
            d.behaviour = c->behaviour;
            return d;
        }
    }
    if (rules_.defaultCase) {
        d.way = Dispatch::Way::Default;
        d.answering = find(*rules_.defaultCase);
        d.behaviour = d.answering->behaviour;
        d.behaviour.overlay(rules_.defaultBehaviour);
        return d;
    }
    // The search runs here even with "nearest off", only to name the closest case in the fault's
    // text.
    QString difference;
    const RecordedCase* closest = nearest(request, &difference);
    if (closest)
        d.noMatch = QStringLiteral("No recorded answer: the closest case is %1, first difference %2")
                        .arg(closest->name, difference);
    else if (request.document.isNull())
        d.noMatch =
            QStringLiteral("No recorded answer: the request is no XML document and no case records it");
    else
        d.noMatch = QStringLiteral("No recorded answer: the suite has no case with an XML request");
    return d;
}

} // namespace qev::mock
