// The one interface through which an add-on (the history, the checks, the suites and those to come)
// reaches the main window: pages of its own, notices, the call target, showing a call, the request
// text, request checks and preparations, the call-recorded event and options kept in the settings
// file. Nothing else of the window is reachable from an add-on.
#pragma once

#include "seam/Registration.h"
#include "service/CallRecord.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

class QWidget;

namespace qev::ini {
class ProfileDocument;
}

namespace qev::schema {
class Schema;
}

namespace qev::service {
struct CallSetup;
}

namespace qev::seam {

// Where "Pošlji" sends now.
struct CallTarget {
    QString address;
    bool ssl = false; // "SSL podpora"
    QString stylesheetPath;
};

// A call shown in the answer views without sending: its envelopes in "Request" and "Response", its
// pages (written by the add-on) in "XML" and "HTML". An invalid URL leaves that view as it is.
struct ShownCall {
    QByteArray requestEnvelope;
    QByteArray responseEnvelope;
    QUrl xml;
    QUrl html;
};

// The request about to be sent at a press of "Pošlji".
struct OutgoingRequest {
    QString text;
    // The generated request tab it was assembled on; null for "Poljubno".
    QWidget* requestTab = nullptr;
};

// A request sent from elsewhere than the request pages (such as an entry of the history sent again):
// its text, where it goes and the page name its record gives. It is sent as "Pošlji" sends, its
// preparations and checks included, and shown and recorded as any call.
struct ResentRequest {
    QString text;
    QString address;
    bool ssl = false; // "SSL podpora"
    QString page;
};

// Asked in turn before anything changes; the first false holds the request back (nothing is sent,
// no view changes). A request that cannot be made is not asked about.
using RequestCheck = std::function<bool(const OutgoingRequest& request)>;
// Turns the request text into the text sent, in turn, before the checks; an exception ends the call
// with its message in the error document.
using RequestPreparation = std::function<QString(const QString& text)>;

// Completes the set-up of each call as it starts, on the window's thread (such as the credentials of the
// chosen environment); an exception holds the call back, nothing sent, and is shown as an error.
using CallPreparation = std::function<void(service::CallSetup& setup)>;

// Values that go on the wire and nowhere else (such as an environment's secrets), asked for as each call
// starts: the window shows them as "••••" in "Request" and "Response", and the call keeps them out of its
// record, its answer and the files written from it.
using SecretSource = std::function<QStringList()>;

// Options an add-on keeps in the settings file: read at the end of each load (also one that failed),
// written with each save.
struct StoredOptions {
    std::function<void(const ini::ProfileDocument&)> load;
    // False: the file refused a value.
    std::function<bool(ini::ProfileDocument&)> save;
};

// What the window tells its add-ons. Connect with a context object of the add-on's own, so that the
// connection goes with it.
class WindowEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // "Pošlji" was pressed (before any check).
    void sendPressed();
    // The answer of a call has been shown: the record of that call, whatever its end.
    void callRecorded(const service::CallRecord& record);
    // The request schema was loaded and its request tabs built anew.
    void requestSchemaLoaded();
};

// A page of an add-on in the answer page control. It is made when first shown, or when widget() is
// asked first; dropped, the page goes.
class AddedPage {
public:
    virtual ~AddedPage() = default;
    virtual QWidget* widget() = 0;
    // Makes it the page shown.
    virtual void bringToFront() = 0;
};

class WindowSeam {
public:
    using PageFactory = std::function<QWidget*()>;

    // The page with the caption goes after the first of `after` found among the pages, or last when
    // none is there. The factory's widget is owned by the window until the page is dropped.
    virtual std::unique_ptr<AddedPage> addPage(const QString& caption, const QStringList& after,
                                               PageFactory make) = 0;
    // A passing notice in the status bar; empty clears it.
    virtual void sayNotice(const QString& text) = 0;
    // A widget of the add-on's at the right of the status bar (such as a lasting notice); the window
    // owns it and deletes it when the registration goes.
    virtual Registration addStatusWidget(QWidget* widget) = 0;
    // A widget of the add-on's in the top bar after "SSL podpora" (such as a choice of environment), each
    // one after those added before it; the window owns it and deletes it when the registration goes.
    virtual Registration addTargetWidget(QWidget* widget) = 0;
    // A window of the add-on's own (such as a comparison), shown above the main window and closed
    // with it.
    virtual void showWindow(QWidget* window) = 0;

    virtual CallTarget callTarget() const = 0;
    // Puts the address where "Pošlji" sends from now on (as if typed).
    virtual void setCallAddress(const QString& address) = 0;
    // The request schema as last loaded; null before the first one.
    virtual std::shared_ptr<const schema::Schema> requestSchema() const = 0;
    // The generated request tabs now shown, in order.
    virtual QList<QWidget*> requestTabs() const = 0;

    virtual void showCall(const ShownCall& call) = 0;
    // Shows "XML" with the given occurrence (1 for the first) of the text found; 0 finds nothing.
    virtual void findInAnswer(const QString& text, int occurrence) = 0;
    // The text on "Poljubno", which becomes the request page.
    virtual void setRequestText(const QString& text) = 0;
    // Starts the call of the request; false (nothing started) while a call is under way.
    virtual bool sendRequest(const ResentRequest& request) = 0;

    virtual Registration addRequestCheck(RequestCheck check) = 0;
    virtual Registration addRequestPreparation(RequestPreparation preparation) = 0;
    virtual Registration addSecretSource(SecretSource source) = 0;
    virtual Registration addCallPreparation(CallPreparation preparation) = 0;
    virtual Registration addStoredOptions(StoredOptions options) = 0;
    virtual WindowEvents& events() = 0;

protected:
    ~WindowSeam() = default;
};

} // namespace qev::seam
