// The send path in-process, as the command line runs it: request envelope out over loopback, the
// answer read, parsed, written to tmp.xml and rendered through the default stylesheet into tmp.html.
// A 1 KB request with a small answer, and a small request with an answer of about 1 MB, on both
// transports (the second one over plain HTTP). Goal: one 1 KB exchange in at most 5 ms.
#include "service/Call.h"
#include "service/QevPortalIntf.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <httplib.h>
#include <string>
#include <thread>

namespace {

using namespace qev;

// Works in a single pass over the input, so the ampersands it inserts are not escaped again.
// Quotes stay as they are, which is enough for element content but not for an attribute value.
std::string escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else
            out += c;
    }
    return out;
}

// The document travels as text inside the return element; unescaped, its tags would be parsed as
// part of the envelope.
std::string soapAnswer(const std::string& document) {
    return "<?xml version=\"1.0\"?><SOAP-ENV:Envelope "
           "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<SOAP-ENV:Body><NS1:PrepareResponseResponse xmlns:NS1=\"urn:UQEVPortalIntf-DUVORuvozu\">"
           "<return>" +
           escaped(document) + "</return></NS1:PrepareResponseResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// A response document of about the given size: rows of five fields.
std::string responseDocument(std::size_t bytes) {
    // The size is checked before each row, so the result runs over by up to a row and the closing
    // tags. For 200 bytes the 75-byte head and the first row of 138 make 213, so there is one row.
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Response><OrderStatusResponse><Rows>";
    for (int i = 0; doc.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        doc += "<Row><Number>ORD-" + n + "</Number><State>Shipped</State><Amount>" + n +
               ".50</Amount><Date>2024-03-01</Date><Note>Row " + n + " of the sample answer</Note></Row>";
    }
    return doc + "</Rows></OrderStatusResponse></Response>";
}

// A 1 KB request document.
QString requestOfOneKilobyte() {
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Requests><OrderStatus>");
    for (int i = 0; text.size() < 1000; ++i)
        text += QStringLiteral("<Lines>%1 x bolts M8 &amp; nuts</Lines>").arg(i);
    return text + QStringLiteral("</OrderStatus></Requests>");
}

// Gives the same answer to a POST on any path, from a thread of its own. The handler reads answer_
// without a lock, which works because the text is set before the thread starts and not changed
// afterwards.
class LoopbackService {
public:
    explicit LoopbackService(std::string answer) : answer_(std::move(answer)) {
        server_.Post(".*", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(answer_, "text/xml; charset=\"utf-8\"");
        });
        // Binding here, before the thread starts, makes the free port known in time for url().
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopbackService() {
        // Stopping makes the listen call return, so the join can finish; destroying a thread still
        // joinable would end the program.
        server_.stop();
        thread_.join();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/soap/DUvoRuvozu").arg(port_); }

private:
    std::string answer_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

void exchange(benchmark::State& state, const QString& request, std::size_t answerBytes, bool second) {
    LoopbackService service(soapAnswer(responseDocument(answerBytes)));
    QTemporaryDir out;
    service::CallSetup setup;
    setup.address = service.url();
    // Only this flag switches the transport; the address stays plain http.
    setup.ssl = second;
    setup.writesFiles = true;
    setup.outputFolder = out.path() + u'/';
    setup.stylesheetPath = QStringLiteral(QEV_DEFAULT_STYLESHEET);
    for (auto _ : state) {
        const service::CallResult outcome = service::sendRequest(setup, request);
        // A failed exchange ends the run with an error, so its time is not reported as a result.
        if (!outcome.answered()) {
            state.SkipWithError(qPrintable(outcome.message()));
            return;
        }
        benchmark::DoNotOptimize(outcome.record.responseDocument.size());
    }
    // Counts the requested answer size, not the bytes sent, which also include the envelope and
    // the escaping.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(request.size() + answerBytes));
}

void BM_OneKilobyteRequest(benchmark::State& state) {
    exchange(state, requestOfOneKilobyte(), 200, state.range(0) != 0);
}
// Runs once per argument: 0 for the first transport, 1 for the second.
BENCHMARK(BM_OneKilobyteRequest)->Arg(0)->Arg(1)->ArgName("second_transport")->Unit(benchmark::kMillisecond);

void BM_OneMegabyteAnswer(benchmark::State& state) {
    exchange(state, QStringLiteral("<Requests><OrderStatus/></Requests>"), 1 << 20, state.range(0) != 0);
}
BENCHMARK(BM_OneMegabyteAnswer)->Arg(0)->Arg(1)->ArgName("second_transport")->Unit(benchmark::kMillisecond);

} // namespace

// The interface is registered before the benchmarks run, since their exchanges send through the
// service layer.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    service::registerQevPortalIntf();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
