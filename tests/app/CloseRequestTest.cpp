// The real client in a virtual X server with no window manager, closed as a window manager closes
// it: a WM_PROTOCOLS / WM_DELETE_WINDOW client message sent straight to its main window's X window.
// With Qt Quick drawing through OpenGL, the first page of the browser views moves the window onto a
// new X window; a request addressed to the window it had (the one a window manager or a tester's
// script knows at that moment) and delivered before the move must still end the client.
#include "support/TestHttpServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <xcb/xcb.h>

using namespace qev::test;

namespace {

template <class T> using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// An X server of the test's own, gone with the fixture.
class VirtualDisplay {
public:
    VirtualDisplay() {
        server_.setProcessChannelMode(QProcess::SeparateChannels);
        server_.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("1280x1024x24")});
        if (!server_.waitForStarted(10000))
            return;
        // The server writes its display number once it accepts connections.
        while (!server_.canReadLine() && server_.waitForReadyRead(10000)) {
        }
        const QByteArray number = server_.readLine().trimmed();
        if (number.isEmpty())
            return;
        name_ = QStringLiteral(":") + QString::fromLatin1(number);
        connection_ = xcb_connect(name_.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(connection_))
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        pidAtom_ = atom("_NET_WM_PID");
        protocolsAtom_ = atom("WM_PROTOCOLS");
        deleteAtom_ = atom("WM_DELETE_WINDOW");
    }
    ~VirtualDisplay() {
        if (connection_)
            xcb_disconnect(connection_);
        server_.terminate();
        server_.waitForFinished(10000);
    }

    bool ready() const { return connection_ && !xcb_connection_has_error(connection_) && root_ != 0; }
    QString name() const { return name_; }

    // The shown top-level window of the process whose title starts with the caption.
    std::optional<xcb_window_t> mainWindowOf(qint64 pid, const QByteArray& caption) {
        XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr), &std::free);
        if (!tree)
            return std::nullopt;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            const xcb_window_t w = children[i];
            XcbReply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, w),
                                                nullptr),
                &std::free);
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
            if (property(w, pidAtom_, XCB_ATOM_CARDINAL) != QByteArray::number(pid))
                continue;
            if (property(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING).startsWith(caption))
                return w;
        }
        return std::nullopt;
    }

    // What a window manager sends when the close button of the window's title bar is clicked.
    // False: the X server refused it, the window being gone already.
    bool askToClose(xcb_window_t window) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = protocolsAtom_;
        message.data.data32[0] = deleteAtom_;
        message.data.data32[1] = XCB_CURRENT_TIME;
        const xcb_void_cookie_t cookie = xcb_send_event_checked(
            connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        XcbReply<xcb_generic_error_t> refused(xcb_request_check(connection_, cookie), &std::free);
        return !refused;
    }

private:
    xcb_atom_t atom(const char* name) {
        XcbReply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(
                connection_,
                xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                nullptr),
            &std::free);
        return reply ? reply->atom : 0;
    }

    // A text property as it is, or a CARDINAL as its decimal number.
    QByteArray property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
        XcbReply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, window, name, type, 0, 256),
                                   nullptr),
            &std::free);
        if (!reply || reply->type != type)
            return {};
        const auto* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
        const int length = xcb_get_property_value_length(reply.get());
        if (type == XCB_ATOM_CARDINAL)
            return length >= 4 ? QByteArray::number(*reinterpret_cast<const std::uint32_t*>(value))
                               : QByteArray();
        return QByteArray(value, length);
    }

    QProcess server_;
    QString name_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t pidAtom_ = 0;
    xcb_atom_t protocolsAtom_ = 0;
    xcb_atom_t deleteAtom_ = 0;
};

class CloseRequestTest : public ::testing::Test {
protected:
    struct Run {
        std::optional<bool> delivered; // unset: the client never showed its window
        bool ended = false;            // within 10 s of the request
        bool saved = false;
        QByteArray log;
    };

    void SetUp() override {
        ASSERT_TRUE(display.ready()) << "Xvfb did not start";
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QFile::copy(QStringLiteral(QEV_TESTER_PATH), dir.filePath(QStringLiteral("qevtester"))));
        QFile::setPermissions(dir.filePath(QStringLiteral("qevtester")), QFile::ReadOwner | QFile::ExeOwner);
        ASSERT_TRUE(QFile::copy(QStringLiteral(QEV_DEFAULT_STYLESHEET),
                                dir.filePath(QStringLiteral("qevportal.xslt"))));
    }

    // Starts the client, clicks "Pošlji" and sends the close request to the window it had before
    // the click, `delay` after it. With no delay, waits until the window has moved, reports when in
    // `moved`, and sends the request to the window it moved to.
    Run closeAfterSend(std::optional<std::chrono::milliseconds> delay,
                       std::chrono::milliseconds* moved = nullptr) {
        Run run;
        QFile boot(dir.filePath(QStringLiteral("qevtester.boot")));
        if (!boot.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return run;
        boot.write("[SETUP]\r\nServerCall=" + server.url().toUtf8() +
                   "\r\nRequestPageIndex=0\r\n[TSCUSTOM]\r\nmCustom=%3CEcho%3E1%3C%2FEcho%3E\r\n");
        boot.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display.name());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // The views draw through OpenGL, which moves the window onto a new X window.
        env.insert(QStringLiteral("QSG_RHI_BACKEND"), QStringLiteral("opengl"));
        QProcess client;
        client.setProcessEnvironment(env);
        client.setWorkingDirectory(dir.path());
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(dir.filePath(QStringLiteral("qevtester")), {});
        if (!client.waitForStarted(30000))
            return run;
        std::optional<xcb_window_t> window;
        QElapsedTimer clock;
        clock.start();
        while (!(window = display.mainWindowOf(client.processId(), "QEV Dazive Tester")) &&
               client.state() == QProcess::Running && clock.elapsed() < 60000)
            QThread::msleep(20);
        if (window) {
            QThread::msleep(300);
            QProcess clicker;
            clicker.setProcessEnvironment(env);
            clicker.start(QStringLiteral("xdotool"),
                          {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(*window),
                           QStringLiteral("390"), QStringLiteral("22"), QStringLiteral("click"),
                           QStringLiteral("1")});
            clicker.waitForFinished(10000);
            clock.restart();
            if (delay) {
                QThread::msleep(static_cast<unsigned long>(delay->count()));
            } else {
                std::optional<xcb_window_t> now;
                // Between the two windows there may be none shown.
                while ((!(now = display.mainWindowOf(client.processId(), "QEV Dazive Tester")) ||
                        now == window) &&
                       clock.elapsed() < 30000)
                    QThread::usleep(500);
                if (moved && now)
                    *moved = std::chrono::milliseconds(clock.elapsed());
                if (now)
                    window = now;
            }
            run.delivered = display.askToClose(*window);
            if (!*run.delivered) {
                // Refused: the window had moved before. The client is closed at its new window.
                if (const auto now = display.mainWindowOf(client.processId(), "QEV Dazive Tester"))
                    display.askToClose(*now);
            }
            run.ended = client.waitForFinished(10000);
        }
        if (client.state() != QProcess::NotRunning) {
            client.kill();
            client.waitForFinished(10000);
        }
        run.log = client.readAll();
        run.saved = boot.open(QIODevice::ReadOnly) && boot.readAll().contains("[FRMMAIN]");
        return run;
    }

    VirtualDisplay display;
    QTemporaryDir dir;
    TestHttpServer server{[](const RecordedRequest&) {
        CannedResponse answer;
        answer.body = TestHttpServer::soapAnswer("<Echo><Status>OK</Status></Echo>");
        return answer;
    }};
};

// The request is sent at times spread before the move (measured once), so that some arrive while
// the window's thread is busy moving the window: they must end the client like any other.
TEST_F(CloseRequestTest, ARequestToTheWindowBeforeItsMoveEndsTheClient) {
    std::chrono::milliseconds moved{};
    const Run first = closeAfterSend(std::nullopt, &moved);
    ASSERT_TRUE(first.delivered.value_or(false)) << first.log.toStdString();
    ASSERT_GT(moved.count(), 0) << "the window never moved: " << first.log.toStdString();
    EXPECT_TRUE(first.ended && first.saved) << "a close after the move";

    int delivered = 0;
    std::chrono::milliseconds latest = moved;
    for (int i = 0; i < 40 && delivered < 12; ++i) {
        const auto delay = latest - std::chrono::milliseconds(10 * (i % 8));
        const Run run = closeAfterSend(delay.count() > 0 ? delay : std::chrono::milliseconds(0));
        ASSERT_TRUE(run.delivered.has_value()) << run.log.toStdString();
        if (!*run.delivered) {
            // The window had moved already: the request never reached the client. Earlier next time.
            latest -= std::chrono::milliseconds(20);
            continue;
        }
        ++delivered;
        EXPECT_TRUE(run.ended) << "close request " << delivered << " sent " << delay.count()
                               << " ms after the click was ignored";
        EXPECT_TRUE(run.saved) << "close request " << delivered << ": the settings were not saved";
    }
    EXPECT_GE(delivered, 6) << "too few requests reached the client before its window moved";
}

} // namespace
