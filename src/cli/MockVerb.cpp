/*
 * Reads the options of the mock service and passes them to serveMock, which serves until it is
 * stopped. The handlers of options() check one value each and write it into options_; check() then
 * tests the rules that span several options, such as certificate and key. The handlers refer to
 * options_, so the verb must stay in place until run() has returned.
 */
#include "cli/MockVerb.h"

namespace qev::cli {
namespace {

QString mockOptionsElsewhere() {
    return QStringLiteral("--listen, --tls-cert, --tls-key and --seed go with --mock");
}

} // namespace

std::vector<Option> MockVerb::options() {
    MockVerbOptions& o = options_;
    return {
        {QStringLiteral("--mock"),
         QStringLiteral("SUITE"),
         {},
         [&o](const GivenOption& given, UsageError& error) {
             if (given.value.isEmpty()) {
                 error.message = QStringLiteral("--mock needs a suite folder");
                 return false;
             }
             o.suiteFolder = given.value;
             return true;
         },
         QStringLiteral("--mock cannot go with another verb")},
        {QStringLiteral("--listen"), QStringLiteral("HOST:PORT"),
         QStringLiteral("the address to serve at (127.0.0.1:1024 unless given; port 0: any free one)"),
         [&o](const GivenOption& given, UsageError& error) {
             // Splits at the last colon, so that a host with colons of its own still works:
             // [::1]:8080 gives port 8080. The colon must not come first, so :8080 is refused for
             // its missing host.
             const qsizetype colon = given.value.lastIndexOf(u':');
             // Stays false when there is no usable colon, as toInt is then not called; the -1
             // fails the range test as well.
             bool ok = false;
             const int port = colon > 0 ? given.value.mid(colon + 1).toInt(&ok) : -1;
             // Port 0 is let through on purpose, as it asks for any free port.
             if (!ok || port < 0 || port > 65535) {
                 error.message = QStringLiteral("--listen takes HOST:PORT, such as 127.0.0.1:8080, not '%1'")
                                     .arg(given.value);
                 return false;
             }
             // The whole text is stored, not the parsed port; the number was needed for the check
             // only.
             o.listen = given.value;
             return true;
         },
         mockOptionsElsewhere()},
        textOption(QStringLiteral("--tls-cert"), QStringLiteral("FILE"), o.tlsCertificate,
                   QStringLiteral("serve HTTPS with this PEM certificate (and --tls-key)"),
                   mockOptionsElsewhere()),
        textOption(QStringLiteral("--tls-key"), QStringLiteral("FILE"), o.tlsKey,
                   QStringLiteral("the PEM private key of --tls-cert"), mockOptionsElsewhere()),
        environmentOption(o),
        variableOption(o),
        {QStringLiteral("--seed"), QStringLiteral("N"),
         QStringLiteral("the seed of the random draws of \"fail\" and \"delay MIN-MAX\""),
         [&o](const GivenOption& given, UsageError& error) {
             // The flag is what tells a bad number from a real 0, since toULongLong returns 0 for
             // both. A seed of 0 is therefore accepted, and the optional keeps it apart from no
             // seed at all.
             bool ok = false;
             const quint64 seed = given.value.toULongLong(&ok);
             if (!ok) {
                 error.message = QStringLiteral("--seed takes a whole number, not '%1'").arg(given.value);
                 return false;
             }
             o.seed = seed;
             return true;
         },
         mockOptionsElsewhere()},
    };
}

bool MockVerb::check(const GivenOptions& given, UsageError& error) const {
    if (given.hasAny({u"--send", u"--compare", u"--check", u"--show", u"--run", u"--history"})) {
        error.message = QStringLiteral("--mock cannot go with another verb");
        return false;
    }
    // True when exactly one of the two is given. With neither the test passes, as it does with
    // both.
    if (options_.tlsCertificate.isEmpty() != options_.tlsKey.isEmpty()) {
        error.message = QStringLiteral("--tls-cert and --tls-key go together");
        return false;
    }
    return true;
}

QString MockVerb::about() const {
    return QStringLiteral(
        "Serves the suite folder as the service: each call answered by the case its rules\n"
        "(SUITE/mock.rules) or its request choose; one line per call, the totals on SIGINT or\n"
        "SIGTERM, after the calls under way have ended.");
}

QString MockVerb::exitStatus() const {
    return QStringLiteral(
        "Exit status: 0 when stopped by SIGINT or SIGTERM, 2 for a usage error, a suite or rules\n"
        "file that cannot be read, or an address that cannot be listened on.");
}

int MockVerb::run() const {
    return serveMock(options_);
}

} // namespace qev::cli
