// The calls of the history as a table, newest first. The ids of the list arrive from the history's
// thread in batches as its query finds them (8 bytes a call, so a million fit in 8 MB); a row's
// columns are read when it comes into sight, a block of rows at a time, and only the rows near the
// last ones asked for stay held.
#pragma once

#include "history/HistoryEntry.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>
#include <deque>
#include <functional>

namespace qev::historyview {

class HistoryQueries;

class HistoryTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Time, Page, Address, Outcome, Duration, AnswerSize, ColumnCount };

    // Lists are found on `lists`; the columns of rows are read on `rows`, so the rows in sight never
    // wait for a long list to be found.
    HistoryTableModel(HistoryQueries& lists, HistoryQueries& rows, QObject* parent = nullptr);

    // Shows the calls the filter finds, from the newest; the search before is given up.
    void setFilter(const history::HistoryFilter& filter);
    const history::HistoryFilter& filter() const { return filter_; }
    // Lists the calls anew with the same filter.
    void reload() { setFilter(filter_); }
    // True until every id of the list has arrived.
    bool listing() const { return listing_; }

    qint64 idAt(int row) const;
    // The row's call when its columns have been read; nothing before.
    const history::HistoryEntry* entryAt(int row) const;
    // -1 for an id not in the list.
    int rowOf(qint64 id) const;

    // A call recorded just now: it goes on top when the filter finds it.
    void addRecorded(qint64 id);
    // Takes calls out of the list (after they were deleted from the store).
    void dropIds(const QList<qint64>& ids);

    // Said when the history cannot be read; the owner shows it.
    std::function<void(const QString&)> failed;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // Every id of the list has arrived (also for an empty list).
    void listComplete();
    // The columns of rows just read are there.
    void entriesArrived();

private:
    void appendIds(int list, const std::vector<qint64>& ids, bool last);
    void requestBlockOf(int row) const;
    void storeEntries(int list, const QList<history::HistoryEntry>& entries);

    HistoryQueries& queries_; // lists
    HistoryQueries& rows_;
    history::HistoryFilter filter_;
    int list_ = 0;
    bool listing_ = false;
    std::deque<qint64> ids_; // newest first
    mutable QHash<qint64, history::HistoryEntry> entries_;
    mutable QSet<qint64> idsAsked_; // read on the history's thread, not arrived yet
    mutable int lastBlockAsked_ = 0;
    QSet<qint64> dropped_; // deleted while their list was still being found
};

} // namespace qev::historyview
