/*
 * Joins the suite page to the main window and to the history page. The page is built late, so what
 * arrives before it waits in members: the last recorded call in lastCall_, the remembered folder
 * in pendingFolder_, and makePage takes up both. A call kept from either button goes through
 * saveCall, and a failed case to compare has its files read off the window's thread; both use
 * work_. Since work_ is made together with the page, a path that needs it has to make sure of the
 * page first.
 */
#include "suiteview/SuiteAttachment.h"

#include "compare/view/CompareView.h"
#include "historyview/HistoryAttachment.h"
#include "historyview/HistoryPage.h"
#include "platform/core/Exception.h"
#include "platform/core/Prompter.h"
#include "platform/ini/ProfileDocument.h"
#include "platform/schema/SchemaModel.h"
#include "platform/work/BackgroundWork.h"
#include "seam/WindowSeam.h"
#include "service/ResponseDisplay.h"
#include "suite/CaseChecks.h"
#include "suite/CaseFiles.h"
#include "suiteview/CaseRecording.h"
#include "suiteview/SuitePage.h"

#include <QPushButton>
#include <utility>

namespace qev::suiteview {
namespace {

const QString kSection = QStringLiteral("SUITE");
const QString kFolderKey = QStringLiteral("Folder");

// A generated page's request type names a case well; the free-text page does not.
QString suggestedName(const QString& page) {
    return page == service::freeTextPageName() ? QString() : page;
}

} // namespace

SuiteAttachment::SuiteAttachment(seam::WindowSeam& window, historyview::HistoryAttachment* history)
    : window_(window) {
    // Made when first shown: a start-up pays for none of its widgets.
    slot_ = window.addPage(QStringLiteral("Suite"), {QStringLiteral("History")}, [this] { return makePage(); });
    // The context object is the window's events, not this attachment, so the connection does not
    // end with the attachment by itself; the destructor cuts it by the handle kept here.
    recording_ = QObject::connect(&window_.events(), &seam::WindowEvents::callRecorded, &window_.events(),
                                  [this](const service::CallRecord& record) {
                                      // The document stays in "tmp.xml" and is read from there when
                                      // kept: a large answer is not held twice.
                                      lastCall_ = CallToKeep{record.requestText,
                                                             {},
                                                             service::ResponseDisplay::answerFile(),
                                                             record.responseDocument.size(),
                                                             suggestedName(record.page)};
                                      // Before the page is made there is no button to enable;
                                      // makePage looks at lastCall_ for that case.
                                      if (page_)
                                          page_->btnSaveCase()->setEnabled(true);
                                  });
    if (history)
        history->whenPageMade([this](historyview::HistoryPage& page) { addHistoryButton(page); });

    storedOptions_ = window_.addStoredOptions(
        {[this](const ini::ProfileDocument& file) {
             const QString folder = file.readString(kSection, kFolderKey, {});
             if (folder.isEmpty())
                 return;
             if (!page_)
                 pendingFolder_ = folder; // opened when the page is made
             else if (folder != page_->folder())
                 page_->openFolder(folder);
         },
         [this](ini::ProfileDocument& file) {
             // While the page has not been made, the folder read at the start still waits in
             // pendingFolder_; writing it back keeps it remembered through a session that never
             // showed the page.
             const QString folder = page_ ? page_->folder() : pendingFolder_;
             // An empty folder is written only over a key that is there already, so a settings
             // file without one does not gain an empty entry.
             if (folder.isEmpty() && !file.contains(kSection, kFolderKey))
                 return true;
             return file.writeString(kSection, kFolderKey, folder);
         }});
}

// The order matters. The stored options and the recording go first, as their callbacks use this
// object; work_ ends its threads while the page it reports to still stands; the page goes last.
// The button is the history page's child and would outlive this object with a click handler that
// uses it, so it is deleted here; if the history page went first, the QPointer is null and the
// delete does nothing.
SuiteAttachment::~SuiteAttachment() {
    storedOptions_.reset();
    QObject::disconnect(recording_);
    work_.reset();
    delete historyButton_;
    slot_.reset();
}

SuitePage* SuiteAttachment::page() const {
    return static_cast<SuitePage*>(slot_->widget());
}

SuitePage* SuiteAttachment::makePage() {
    auto* page = new SuitePage;
    page_ = page;
    // The page is the receiver of work_, which is why work_ is made here and not in the
    // constructor.
    work_ = std::make_unique<work::BackgroundWork>(page);
    // The run goes where "Pošlji" would send, with the schemas the window has loaded.
    page->runSetup = [this] {
        // Filled anew at each start of a run, so a changed address or schema counts from the next
        // run on. The number of parallel cases is left to the page, which sets it afterwards.
        suite::RunSetup setup;
        const seam::CallTarget target = window_.callTarget();
        setup.address = target.address;
        setup.ssl = target.ssl;
        if (const auto schema = window_.requestSchema())
            setup.schema = schema->fileName();
        return setup;
    };
    page->compareCase = [this](const suite::CaseResult& result) {
        compare(result);
    };
    QObject::connect(page->btnSaveCase(), &QPushButton::clicked, page, [this] {
        if (lastCall_)
            saveCall(*lastCall_);
    });
    if (lastCall_)
        page->btnSaveCase()->setEnabled(true);
    // Emptied as it is handed over: from now on the folder to store is the page's own.
    if (!pendingFolder_.isEmpty())
        page->openFolder(std::exchange(pendingFolder_, QString()));
    return page;
}

void SuiteAttachment::addHistoryButton(historyview::HistoryPage& historyPage) {
    historyButton_ = new QPushButton(QStringLiteral("Save as test case…"));
    historyButton_->setObjectName(QStringLiteral("btnSaveHistoryAsCase"));
    historyButton_->setToolTip(QStringLiteral("Keeps the chosen call as a case of a suite"));
    historyPage.addButton(historyButton_);
    QObject::connect(historyButton_, &QPushButton::clicked, historyButton_, [this, &historyPage] {
        const bool one = historyPage.withSelectedCall([this](const history::HistoryCall& call) {
            if (!call.entry.bodiesKept) {
                Prompter::current().showError(
                    QStringLiteral("The texts of call #%1 passed the history's cap and were not kept: it cannot be "
                                   "saved as a test case")
                        .arg(call.entry.id));
                return;
            }
            // The history holds both texts itself: with no response file named, the document is
            // taken as it is and the size of 0 is not looked at.
            saveCall({call.requestText, call.responseDocument, {}, 0, suggestedName(call.entry.page)});
        });
        if (!one)
            Prompter::current().showMessage(QStringLiteral("Choose one call to save as a test case"));
    });
}

void SuiteAttachment::saveCall(const CallToKeep& call) {
    // Comes before any use of work_: a click on the history's button may find the page not made
    // yet, and making it makes work_ too.
    SuitePage* suitePage = page(); // the folder is the page's
    saveAsTestCase(call, suitePage->folder(), *work_, [this](const suite::SuiteCase& saved) {
        window_.sayNotice(QStringLiteral("Saved the test case %1 in %2").arg(saved.name, saved.folder));
        // A case of the suite shown joins its list.
        if (saved.folder == page_->folder())
            page_->relist();
    });
}

// Reads the expected document and the ignored paths in a task, then opens the comparison window
// back on the receiver's thread. The answer is copied into the callback, because the result
// belongs to the page's model, which may be filled anew while the files are read. The checks file
// is read now and not taken from the run, so ignored paths edited since then count.
void SuiteAttachment::compare(const suite::CaseResult& result) {
    struct Expected {
        QByteArray document;
        compare::IgnoredPaths ignored;
        QString failure;
    };
    work_->run<Expected>(
        [testCase = result.testCase](std::stop_token) {
            Expected expected;
            try {
                expected.document = suite::readCaseFile(testCase.expectedPath());
                expected.ignored = compare::IgnoredPaths(
                    suite::readCaseChecks(testCase.checksPath(), testCase.folder).ignoredPaths);
            } catch (const std::exception& error) {
                expected.failure = messageOf(error);
            }
            return expected;
        },
        [this, name = result.testCase.name, answer = result.answer](Expected expected) {
            // One failure covers both files: if either cannot be read, no window opens, even when
            // the expected document was read well.
            if (!expected.failure.isEmpty()) {
                Prompter::current().showError(expected.failure);
                return;
            }
            compare::CompareOptions options;
            options.ignored = std::move(expected.ignored);
            window_.showWindow(compare::CompareView::makeWindow(
                QStringLiteral("Compare %1: expected with the answer").arg(name),
                {QStringLiteral("%1 expected").arg(name), expected.document},
                {QStringLiteral("%1 answer").arg(name), answer}, std::move(options)));
        });
}

} // namespace qev::suiteview
