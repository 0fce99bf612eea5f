// The mock's answer to one call: the request read from its envelope, checked against the schemas
// named, its case chosen, its expected document made with the request's values, and the behaviour
// that goes with it. Shared by every connection of the server.
#pragma once

#include "mock/MockDispatcher.h"
#include "variables/VariableSources.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <mutex>
#include <random>

namespace qev::checks {
class SchemaValidator;
}

namespace qev::mock {

// What the server sends, and how.
struct MockReply {
    int status = 200;
    QByteArray body;
    QString caseName; // empty: no case answered
    int delayMs = 0;
    std::optional<qint64> cutBytes;
    std::optional<int> trickleBytesPerSecond;
};

struct MockOptions {
    QString suiteFolder;
    QString environment;     // --env NAME
    QStringList assignments; // --var NAME=VALUE
    std::optional<quint64> seed;
};

class MockService {
public:
    // Reads the suite's cases and rules and compiles every schema and expected document once.
    // Throws MockError naming the file (and line) that stops the start.
    explicit MockService(const MockOptions& options);
    ~MockService();

    const MockDispatcher& dispatcher() const { return dispatcher_; }

    // The answer to a POST body. Safe from any number of threads at once.
    MockReply answer(const QByteArray& envelope) const;

private:
    struct PreparedExpected;
    QByteArray expectedAnswer(const Dispatch& d, const IncomingRequest& request, QString& fault) const;
    int draw(int low, int high) const; // uniform in [low, high]

    MockDispatcher dispatcher_;
    variables::VariableSources sources_;
    std::shared_ptr<const checks::SchemaValidator> rulesSchema_;
    std::vector<std::unique_ptr<PreparedExpected>> prepared_; // by case index
    mutable std::mutex randomLock_;
    mutable std::mt19937_64 random_;
};

} // namespace qev::mock
