// Load runs against real servers started in the test: the schedule kept and counted from (a stall
// shows as the latency of every call due during it), warm-up and ramp, one kept-alive connection per
// caller, and the errors by kind from servers that refuse, time out, answer 500 and fault.
#include "load/LoadRun.h"
#include "service/QevPortalIntf.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace qev::load {
namespace {

using namespace std::chrono_literals;

const std::string kFault =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><SOAP-ENV:Envelope "
    "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body><SOAP-ENV:Fault>"
    "<faultcode>SOAP-ENV:Server</faultcode><faultstring>Busy</faultstring></SOAP-ENV:Fault>"
    "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

// An HTTP server on 127.0.0.1 whose handler the test gives; it notes each connection a request came on.
class LoadServer {
public:
    using Handler = std::function<void(int request, httplib::Response&)>;
    explicit LoadServer(Handler handler) : handler_(std::move(handler)) {
        server_.new_task_queue = [] {
            return new httplib::ThreadPool(64);
        };
        server_.set_tcp_nodelay(true);
        server_.set_keep_alive_max_count(1'000'000);
        server_.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
            int number = 0;
            {
                const std::lock_guard lock(mutex_);
                ports_.insert(req.remote_port);
                number = requests_++;
            }
            handler_(number, res);
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(1ms);
    }
    ~LoadServer() {
        server_.stop();
        thread_.join();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/soap/DUvoRuvozu").arg(port_); }
    int requests() {
        const std::lock_guard lock(mutex_);
        return requests_;
    }
    std::size_t connections() {
        const std::lock_guard lock(mutex_);
        return ports_.size();
    }

private:
    Handler handler_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::set<int> ports_;
    int requests_ = 0;
};

void answer(httplib::Response& res, const std::string& text = "<R>1</R>") {
    res.set_content(test::TestHttpServer::soapAnswer(text), "text/xml; charset=\"utf-8\"");
}

// A request file in a folder of its own.
struct RequestFile {
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("Ping.xml"));
    RequestFile() { test::writeFile(path, "<Ping><Seq>${seq}</Seq></Ping>"); }
};

LoadResults run(const QString& path, const QString& address, LoadShape shape, bool check = false) {
    LoadSetup setup;
    setup.shape = shape;
    setup.call.address = address;
    setup.check = check;
    const LoadRequests requests = readLoadRequests(path, check, {}, {}, setup.values);
    return runLoad(requests, setup);
}

LoadShape rate(double perSecond, Micros duration) {
    LoadShape shape;
    shape.model = LoadModel::Rate;
    shape.rate = perSecond;
    shape.duration = duration;
    return shape;
}

LoadShape users(int count, Micros duration) {
    LoadShape shape;
    shape.model = LoadModel::Users;
    shape.users = count;
    shape.duration = duration;
    return shape;
}

// How many latencies are at least `micros`, as the histogram can tell: the calls above the
// percentile at which it first reaches it.
std::uint64_t atLeast(const LatencyHistogram& histogram, std::int64_t micros) {
    std::uint64_t n = 0;
    for (const LatencyHistogram::Bucket& bucket : histogram.buckets())
        if (LatencyHistogram::lowestOf(bucket.index) >= micros)
            n += bucket.count;
    return n;
}

// Each test may run in a process of its own: the service interface is registered for it.
class LoadRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() { service::registerQevPortalIntf(); }
};

TEST_F(LoadRun, AStallCountsForEveryCallDueDuringIt) {
    // The 15th request is held 600 ms. With one call at a time, every call due in the first 300 ms
    // of the stall waits at least 300 ms behind it, counted from when it was due; a closed loop would
    // show one slow call.
    LoadServer server([](int request, httplib::Response& res) {
        if (request == 15)
            std::this_thread::sleep_for(600ms);
        answer(res);
    });
    RequestFile file;
    LoadShape shape = rate(50, 2s);
    shape.maxInFlight = 1;
    const LoadResults results = run(file.path, server.url(), shape);
    EXPECT_EQ(results.overall.calls, 100u);
    EXPECT_EQ(results.overall.answers, 100u);
    EXPECT_GE(results.overall.latency.max(), 600'000);
    // 15 calls are due within any 300 ms at 50/s; one of them may stand at the edge.
    EXPECT_GE(atLeast(results.overall.latency, 300'000), 14u);
    EXPECT_GE(results.overall.latency.percentile(90), 300'000);
}

TEST_F(LoadRun, WarmUpIsSentButLeftOutAndTheRampRaisesTheRate) {
    LoadServer server([](int, httplib::Response& res) { answer(res); });
    RequestFile file;
    struct Case {
        const char* name;
        Micros warmup;
        Micros ramp;
        std::uint64_t measured; // the calls the schedule puts in the measured part
        int sent;
    };
    int before = 0;
    for (const Case& c : std::vector<Case>{{"warm-up", 500ms, 0ms, 40, 60}, {"ramp", 0ms, 1s, 20, 20}}) {
        LoadShape shape = rate(40, 1s);
        shape.warmup = c.warmup;
        shape.ramp = c.ramp;
        const LoadResults results = run(file.path, server.url(), shape);
        EXPECT_EQ(results.overall.calls, c.measured) << c.name;
        EXPECT_EQ(results.overall.answers, c.measured) << c.name;
        EXPECT_EQ(server.requests() - before, c.sent) << c.name;
        EXPECT_EQ(results.overall.latency.count(), c.measured) << c.name;
        before = server.requests();
    }
}

TEST_F(LoadRun, EachCallerKeepsOneConnection) {
    LoadServer server([](int, httplib::Response& res) { answer(res); });
    RequestFile file;
    const LoadResults results = run(file.path, server.url(), users(3, 1s));
    EXPECT_GT(results.overall.calls, 30u);
    EXPECT_EQ(results.overall.answers, results.overall.calls);
    EXPECT_EQ(server.connections(), 3u);
    EXPECT_EQ(results.cases.size(), 1u);
    EXPECT_EQ(results.cases[0].name, QStringLiteral("Ping"));
    EXPECT_FALSE(results.perSecond.empty());
}

// A port nothing listens on: bound, then closed.
int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

TEST_F(LoadRun, ErrorsAreCountedByKind) {
    RequestFile file;
    struct Case {
        const char* name;
        ErrorKind kind;
        std::function<void(int, httplib::Response&)> handler; // none: nothing listens
        bool latency;                                         // the service answered something
    };
    for (const Case& c : std::vector<Case>{
             {"refused", ErrorKind::Refused, {}, false},
             {"time-out", ErrorKind::TimeOut,
              [](int, httplib::Response& res) {
                  std::this_thread::sleep_for(1500ms);
                  answer(res);
              },
              false},
             {"500 without a fault", ErrorKind::HttpStatus,
              [](int, httplib::Response& res) {
                  res.status = 500;
                  res.set_content("Internal error", "text/plain");
              },
              true},
             {"503", ErrorKind::HttpStatus,
              [](int, httplib::Response& res) {
                  res.status = 503;
                  res.set_content("Try later", "text/plain");
              },
              true},
             {"fault", ErrorKind::Fault,
              [](int, httplib::Response& res) {
                  res.status = 500;
                  res.set_content(kFault, "text/xml; charset=\"utf-8\"");
              },
              true},
             {"no XML", ErrorKind::Other,
              [](int, httplib::Response& res) { res.set_content("<Envelope", "text/xml"); }, true},
         }) {
        std::optional<LoadServer> server;
        QString address = QStringLiteral("http://127.0.0.1:%1/soap/DUvoRuvozu").arg(closedPort());
        if (c.handler) {
            server.emplace(c.handler);
            address = server->url();
        }
        LoadShape shape = users(1, 600ms);
        shape.timeout = 200ms;
        const LoadResults results = run(file.path, address, shape);
        ASSERT_GT(results.overall.calls, 0u) << c.name;
        EXPECT_EQ(results.overall.errors[static_cast<std::size_t>(c.kind)], results.overall.calls) << c.name;
        EXPECT_EQ(results.overall.answers, 0u) << c.name;
        EXPECT_EQ(results.overall.latency.count(), c.latency ? results.overall.calls : 0u) << c.name;
    }
}

TEST_F(LoadRun, ChecksCountAFailedComparisonAndFlowsPassTheirValues) {
    // A suite: "Same" is answered as expected, "Other" is not; a flow takes an id from its first
    // answer into its second request.
    LoadServer server([](int, httplib::Response& res) { answer(res, "<R><Id>77</Id></R>"); });
    QTemporaryDir suite;
    test::writeFile(suite.filePath(QStringLiteral("Same.request.xml")), "<Q/>");
    test::writeFile(suite.filePath(QStringLiteral("Same.expected.xml")), "<R><Id>77</Id></R>");
    test::writeFile(suite.filePath(QStringLiteral("Same.checks")), "weight 2\n");
    test::writeFile(suite.filePath(QStringLiteral("Other.request.xml")), "<Q/>");
    test::writeFile(suite.filePath(QStringLiteral("Other.expected.xml")), "<R><Id>78</Id></R>");
    QDir(suite.path()).mkdir(QStringLiteral("flow"));
    test::writeFile(suite.filePath(QStringLiteral("flow/1-Open.request.xml")), "<Open/>");
    test::writeFile(suite.filePath(QStringLiteral("flow/1-Open.expected.xml")), "<R><Id>77</Id></R>");
    test::writeFile(suite.filePath(QStringLiteral("flow/1-Open.checks")), "set id //Id\n");
    test::writeFile(suite.filePath(QStringLiteral("flow/2-Use.request.xml")), "<Use>${id}</Use>");
    test::writeFile(suite.filePath(QStringLiteral("flow/2-Use.expected.xml")), "<R><Id>${id}</Id></R>");

    const LoadResults results = run(suite.path(), server.url(), rate(40, 1s), true);
    ASSERT_EQ(results.cases.size(), 4u);
    std::map<QString, CallCounts> byName;
    for (const CaseLoad& c : results.cases)
        byName[c.name] = c.counts;
    // 40 units by weight in turn (Other 1, Same 2, flow 1): 10, 20 and 10 with its two steps.
    EXPECT_EQ(byName[QStringLiteral("Other")].calls, 10u);
    EXPECT_EQ(byName[QStringLiteral("Other")].errors[static_cast<std::size_t>(ErrorKind::FailedCheck)], 10u);
    EXPECT_EQ(byName[QStringLiteral("Same")].calls, 20u);
    EXPECT_EQ(byName[QStringLiteral("Same")].answers, 20u);
    EXPECT_EQ(byName[QStringLiteral("flow/1-Open")].answers, 10u);
    EXPECT_EQ(byName[QStringLiteral("flow/2-Use")].answers, 10u);
    EXPECT_EQ(results.overall.calls, 50u);
    EXPECT_EQ(server.requests(), 50);
}

} // namespace
} // namespace qev::load
