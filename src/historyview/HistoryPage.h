// The "History" page of the answer page control: the calls newest first, a filter box and a choice
// of outcome; an entry chosen is shown in the answer views as an earlier call, and can be sent
// again, compared, deleted; the whole history can be cleared.
#pragma once

#include "history/HistoryEntry.h"
#include "history/HistoryStore.h"
#include "seam/Registration.h"

#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace qev::seam {
class WindowSeam;
}

namespace qev::historyview {

class HistoryQueries;
class HistoryTableModel;

class HistoryPage : public QWidget {
    Q_OBJECT
public:
    HistoryPage(seam::WindowSeam& window, const QString& path, history::HistoryOptions options);
    ~HistoryPage() override;

    // Lists the calls anew; done once when the page is first shown, and after a clear.
    void reload();
    // A call recorded just now: shown on top when the filter finds it.
    void addRecorded(qint64 id);
    // Another area's button in the page's row, before "Clear history".
    void addButton(QPushButton* button);
    // Runs f with the texts of the one entry selected, once they are read; false when not exactly
    // one entry is selected.
    bool withSelectedCall(std::function<void(const history::HistoryCall&)> f);

    // Said when the history cannot be read or changed; the owner shows it once.
    std::function<void(const QString&)> failed;
    // Two response documents to compare: each with the name it is shown under.
    std::function<void(const QByteArray& first, const QString& firstName, const QByteArray& second,
                       const QString& secondName)>
        compare;

    HistoryTableModel* model() const { return model_; }
    QTableView* table() const { return table_; }
    QLineEdit* filterBox() const { return filter_; }
    QComboBox* outcomeChoice() const { return outcome_; }
    QPushButton* btnSendAgain() const { return sendAgain_; }
    QPushButton* btnOpenInPoljubno() const { return openInPoljubno_; }
    QPushButton* btnCompare() const { return compare_; }
    QPushButton* btnDelete() const { return delete_; }
    QPushButton* btnClear() const { return clear_; }
    // The mark in the status bar while an earlier call is shown.
    QLabel* shownMark() const { return shownMark_; }
    // The call shown last, once its texts have been read.
    const std::optional<history::HistoryCall>& shownCall() const { return shown_; }

signals:
    // The chosen call is shown in the answer views.
    void callShown(qint64 id);
    // Entries deleted or the history cleared: the store has changed.
    void historyChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyFilter();
    void showSelected();
    void showCall(const history::HistoryCall& call, const QUrl& xml, const QUrl& html,
                  const QString& failure);
    // The entry's request sent at once to the entry's address over its transport, as a new call.
    void sendAgain();
    // The entry's request put on "Poljubno", to be changed before it is sent.
    void openInPoljubno();
    void compareSelected();
    void deleteSelected();
    void clearHistory();
    QList<qint64> selectedIds() const;
    // Runs f with the call's texts: at once when it is the call shown, else once they are read.
    void withCall(qint64 id, std::function<void(const history::HistoryCall&)> f);
    void say(const QString& message) const;
    // From the queries' thread: say() on the window's.
    void sayLater(const QString& message);
    // On the queries' thread: the call's texts, or none (a failure to read it is said).
    std::optional<history::HistoryCall> readCall(history::HistoryStore& store, qint64 id);

    seam::WindowSeam& window_;
    std::unique_ptr<HistoryQueries> lists_;   // the list's ids
    std::unique_ptr<HistoryQueries> queries_; // rows, calls, deletes
    HistoryTableModel* model_;
    QLineEdit* filter_;
    QComboBox* outcome_;
    QTableView* table_;
    QPushButton* sendAgain_;
    QPushButton* openInPoljubno_;
    QPushButton* compare_;
    QPushButton* delete_;
    QPushButton* clear_;
    QHBoxLayout* buttons_;
    QLabel* shownMark_;
    seam::Registration shownMarkPlace_;
    // The pages of earlier calls, a folder per call; made when the first is shown.
    std::optional<QTemporaryDir> pages_;
    std::optional<history::HistoryCall> shown_;
    qint64 showing_ = 0; // the id asked for last
    bool listed_ = false;
};

} // namespace qev::historyview
