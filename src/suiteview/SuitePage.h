// The "Suite" page of the answer page control: a suite folder opened and run, a line per case filled
// as each ends, the totals; a failed case compared or its answer accepted as the expected one.
#pragma once

#include "platform/work/BackgroundWork.h"
#include "suite/CaseResult.h"
#include "suite/SuiteRun.h"

#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;

namespace qev::suiteview {

class SuiteResultsModel;
class SuiteRunner;

class SuitePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultParallel = 4;

    explicit SuitePage(QWidget* parent = nullptr);
    // Gives up a run under way.
    ~SuitePage() override;

    // The suite the page shows; its cases are listed off the window's thread when the page is
    // shown (at once when it is). Gives up a run under way.
    void openFolder(const QString& folder);
    const QString& folder() const { return folder_; }
    // Lists the folder's cases again unless a run is under way.
    void relist();
    // "Open suite…": asks for a folder.
    void askForFolder();
    // "Run" and "Stop".
    void run();
    void stop();
    bool running() const;

    // The window's address, SSL choice and schemas; the page adds how many cases run at once.
    std::function<suite::RunSetup()> runSetup;
    // A failed case to show in the comparison view.
    std::function<void(const suite::CaseResult& result)> compareCase;

    SuiteResultsModel* model() const { return model_; }
    QTableView* table() const { return table_; }
    QPushButton* btnOpenSuite() const { return open_; }
    QLabel* folderLabel() const { return folderLabel_; }
    QSpinBox* parallelBox() const { return parallel_; }
    QPushButton* btnRun() const { return run_; }
    QPushButton* btnStop() const { return stop_; }
    QLabel* totalsLabel() const { return totals_; }
    QPushButton* btnCompare() const { return compare_; }
    QPushButton* btnAccept() const { return accept_; }
    // "Save as test case…" of the last call: the attachment enables it and acts on it.
    QPushButton* btnSaveCase() const { return saveCase_; }

signals:
    // The folder's cases are in the list.
    void listed();
    // A run has ended, stopped or not, or could not start; not one given up for another suite.
    void runEnded();
    // "Accept" has written the answer of the line as its case's expected document.
    void accepted(int row);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void listFolder();
    void showListing(const std::vector<suite::SuiteCase>& cases);
    void showResult(const suite::CaseResult& result);
    void showEnd(const suite::RunTotals& totals, bool stopped);
    void showFailure(const QString& message);
    void endRun();
    void showCounts();
    void updateButtons();
    int currentRow() const;
    void compareCurrent();
    void acceptCurrent();

    QString folder_;
    bool listedFolder_ = false; // the folder's cases were asked for
    SuiteResultsModel* model_;
    SuiteRunner* runner_;
    QPushButton* open_;
    QLabel* folderLabel_;
    QSpinBox* parallel_;
    QPushButton* run_;
    QPushButton* stop_;
    QTableView* table_;
    QLabel* totals_;
    QPushButton* compare_;
    QPushButton* accept_;
    QPushButton* saveCase_;
    suite::RunTotals counts_; // of the run under way, as its cases end
    bool runUnderWay_ = false;
    bool stopping_ = false;            // "Stop" pressed, the calls under way being given up
    work::BackgroundWork work_{this}; // last: its threads end before the widgets go
};

} // namespace qev::suiteview
