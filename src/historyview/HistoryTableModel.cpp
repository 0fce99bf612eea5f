/*
 * Feeds the table from a full list of ids and from entries read only for rows that are asked for.
 * setFilter starts a numbered list and posts its search to one queue, whose ids arrive in batches
 * at appendIds; data() asks the other queue for missing entries, and storeEntries takes them in.
 * Ids and entries carry their list's number and are thrown away once a newer list has begun. ids_
 * runs from the highest id down, an order that rowOf, addRecorded and dropIds depend on.
 */
#include "historyview/HistoryTableModel.h"

#include "historyview/HistoryQueries.h"

#include <QElapsedTimer>
#include <QLocale>
#include <algorithm>
#include <iterator>

namespace qev::historyview {
namespace {

using history::HistoryEntry;
using history::HistoryStore;

constexpr size_t kFirstBatch = 100;  // a screen, shown before the rest of the list is found
constexpr size_t kBatch = 65536;     // then rows added in few steps
constexpr qint64 kBatchDelayMs = 30; // or what was found by then
constexpr int kBlock = 100;          // rows read together when one comes into sight
// Past this count storeEntries first trims to 600 rows either side of the last block asked for,
// 1201 at most.
constexpr qsizetype kHeldEntries = 2000;
constexpr int kHeldRows = 600; // around the last block asked for, when more are held

} // namespace

HistoryTableModel::HistoryTableModel(HistoryQueries& lists, HistoryQueries& rows, QObject* parent)
    : QAbstractTableModel(parent), queries_(lists), rows_(rows) {
}

void HistoryTableModel::setFilter(const history::HistoryFilter& filter) {
    beginResetModel();
    ids_.clear();
    entries_.clear();
    idsAsked_.clear();
    dropped_.clear();
    filter_ = filter;
    // Raises the number the tasks check, so a search still running gives up instead of holding
    // back the new one.
    list_ = queries_.startList();
    listing_ = true;
    endResetModel();

    const int list = list_;
    queries_.post([this, list, filter](HistoryStore* store, const QString& failure) {
        if (!queries_.isCurrentList(list))
            return;
        // Queued calls from one thread to one object arrive in the order they were posted, so the
        // batches keep the order of the ids.
        auto deliver = [this, list](std::vector<qint64> ids, bool last) {
            QMetaObject::invokeMethod(
                this, [this, list, ids = std::move(ids), last] { appendIds(list, ids, last); },
                Qt::QueuedConnection);
        };
        if (!store) {
            QMetaObject::invokeMethod(
                this,
                [this, failure] {
                    if (failed)
                        failed(failure);
                },
                Qt::QueuedConnection);
            // An empty last batch still ends the list, so listComplete comes even when the store
            // could not be opened.
            deliver({}, true);
            return;
        }
        std::vector<qint64> batch;
        size_t limit = kFirstBatch;
        QElapsedTimer sinceDelivery;
        sinceDelivery.start();
        queries_.giveUpUnlessCurrent(*store, list);
        try {
            // The clock is looked at only when an id is found. If 250 matches come within 30 ms,
            // 100 go at once and 150 with the closing delivery; a first match found after 50 ms
            // goes alone.
            store->forEachId(filter, [&](qint64 id) {
                batch.push_back(id);
                // A full batch goes at once, and rare matches as they are found.
                if (batch.size() < limit && !sinceDelivery.hasExpired(kBatchDelayMs))
                    return true;
                if (!queries_.isCurrentList(list))
                    return false;
                deliver(std::exchange(batch, {}), false);
                sinceDelivery.restart();
                limit = kBatch;
                return true;
            });
        } catch (const std::exception& error) {
            if (queries_.isCurrentList(list)) {
                const QString message = messageOf(error);
                QMetaObject::invokeMethod(
                    this,
                    [this, message] {
                        if (failed)
                            failed(message);
                    },
                    Qt::QueuedConnection);
            }
        }
        // The store outlives this list, so the check on the list's number must not stay behind for
        // later tasks.
        queries_.giveUpOnlyAtStop(*store);
        deliver(std::move(batch), true);
    });
}

void HistoryTableModel::appendIds(int list, const std::vector<qint64>& ids, bool last) {
    if (list != list_)
        return;
    // A batch may have been read before an entry in it was deleted; dropped_ keeps such a row from
    // coming back.
    std::vector<qint64> kept;
    if (dropped_.isEmpty())
        kept = ids;
    else
        std::copy_if(ids.begin(), ids.end(), std::back_inserter(kept),
                     [this](qint64 id) { return !dropped_.contains(id); });
    // An insert must cover at least one row, so an empty batch opens none. With 100 rows held and
    // 50 kept, the new rows are 100 to 149.
    if (!kept.empty()) {
        const int first = static_cast<int>(ids_.size());
        beginInsertRows({}, first, first + static_cast<int>(kept.size()) - 1);
        ids_.insert(ids_.end(), kept.begin(), kept.end());
        endInsertRows();
    }
    if (last) {
        listing_ = false;
        emit listComplete();
    }
}

qint64 HistoryTableModel::idAt(int row) const {
    return row >= 0 && row < rowCount() ? ids_[static_cast<size_t>(row)] : 0;
}

const HistoryEntry* HistoryTableModel::entryAt(int row) const {
    const auto found = entries_.constFind(idAt(row));
    return found == entries_.cend() ? nullptr : &*found;
}

// A binary search over falling ids, hence std::greater. In 9, 7, 4 the id 7 gives row 1, while 5
// stops at 4, which differs, and gives -1.
int HistoryTableModel::rowOf(qint64 id) const {
    const auto found = std::lower_bound(ids_.begin(), ids_.end(), id, std::greater<>());
    return found != ids_.end() && *found == id ? static_cast<int>(found - ids_.begin()) : -1;
}

void HistoryTableModel::requestBlockOf(int row) const {
    // Row 250 lies in block 2, which is rows 200 to 299 or fewer at the end of the list.
    const int block = row / kBlock;
    lastBlockAsked_ = block;
    // The block's rows not read and not asked for yet: a block may grow while its list comes in.
    QList<qint64> ids;
    for (int r = block * kBlock; r < std::min(rowCount(), (block + 1) * kBlock); ++r) {
        const qint64 id = ids_[static_cast<size_t>(r)];
        if (!entries_.contains(id) && !idsAsked_.contains(id)) {
            // Marked before the read is posted, so the many data() calls of one repaint ask for an
            // id once; the mark goes when its entry arrives.
            idsAsked_.insert(id);
            ids << id;
        }
    }
    if (ids.isEmpty())
        return;
    auto* self = const_cast<HistoryTableModel*>(this);
    const int list = list_;
    rows_.post([self, list, ids](HistoryStore* store, const QString&) {
        if (!store || !self->queries_.isCurrentList(list))
            return;
        QList<HistoryEntry> entries;
        try {
            entries = store->entries(ids);
        } catch (const std::exception&) {
            return; // the rows stay blank; the list's own query says what fails
        }
        QMetaObject::invokeMethod(
            self, [self, list, entries] { self->storeEntries(list, entries); }, Qt::QueuedConnection);
    });
}

void HistoryTableModel::storeEntries(int list, const QList<HistoryEntry>& entries) {
    if (list != list_)
        return;
    if (entries_.size() + entries.size() > kHeldEntries) {
        // Keeps what lies around the rows in sight; the rest is read again when it comes back.
        const int centre = lastBlockAsked_ * kBlock;
        // For block 30 the centre is row 3000, and rows 2400 to 3600 stay. An id that has left the
        // list gives row -1 and goes too.
        for (auto it = entries_.begin(); it != entries_.end();) {
            const int row = rowOf(it.key());
            it = row < 0 || std::abs(row - centre) > kHeldRows ? entries_.erase(it) : std::next(it);
        }
    }
    for (const HistoryEntry& entry : entries) {
        entries_.insert(entry.id, entry);
        idsAsked_.remove(entry.id);
    }
    // Rows may have shifted since the block was asked for, so all are announced, and the view asks
    // data() again for those in sight.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
    emit entriesArrived();
}

void HistoryTableModel::addRecorded(qint64 id) {
    const int list = list_;
    const history::HistoryFilter filter = filter_;
    // Queued behind the list's own query, so its ids have all been handed over before this one.
    queries_.post([this, list, filter, id](HistoryStore* store, const QString&) {
        if (!store || !queries_.isCurrentList(list))
            return;
        QList<HistoryEntry> found;
        try {
            // Asks for one match below id + 1, so for 42 the bound is 43. If the filter does not
            // find 42, an older entry or none comes back, and the check below ends the task.
            found = store->page(filter, id + 1, 1);
        } catch (const std::exception&) {
            return;
        }
        if (found.isEmpty() || found.first().id != id)
            return;
        const HistoryEntry entry = found.first();
        QMetaObject::invokeMethod(
            this,
            [this, list, entry] {
                // The list's own search may have brought this id already, and putting it above a
                // newer one would break the falling order.
                if (list != list_ || (!ids_.empty() && ids_.front() >= entry.id))
                    return;
                beginInsertRows({}, 0, 0);
                ids_.push_front(entry.id);
                entries_.insert(entry.id, entry);
                endInsertRows();
            },
            Qt::QueuedConnection);
    });
}

void HistoryTableModel::dropIds(const QList<qint64>& ids) {
    if (listing_)
        dropped_.unite(QSet<qint64>(ids.begin(), ids.end()));
    for (const qint64 id : ids) {
        // Looked up afresh for each id, as a removal moves the rows below it up: in 9, 7, 4 the 7
        // is at row 1, and at row 0 once 9 has gone.
        const int row = rowOf(id);
        if (row < 0)
            continue;
        beginRemoveRows({}, row, row);
        ids_.erase(ids_.begin() + row);
        entries_.remove(id);
        endRemoveRows();
    }
}

int HistoryTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(ids_.size());
}

int HistoryTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HistoryTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // Answered before the entry is looked up, so a question about alignment starts no read.
    if (role == Qt::TextAlignmentRole)
        return index.column() == Duration || index.column() == AnswerSize
                   ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                   : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const HistoryEntry* entry = entryAt(index.row());
    if (!entry) {
        // The cell stays blank until storeEntries announces the change and the view asks again.
        requestBlockOf(index.row());
        return {};
    }
    if (role == Qt::ToolTipRole) {
        QStringList tip;
        tip << QStringLiteral("#%1").arg(entry->id);
        if (!entry->message.isEmpty())
            tip << entry->message;
        if (!entry->bodiesKept)
            tip << QStringLiteral(
                "The texts of this call were larger than the history's cap and were not kept");
        return tip.join(u'\n');
    }
    const QLocale locale;
    switch (index.column()) {
    case Time:
        return entry->started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case Page:
        return entry->page;
    case Address:
        return entry->address;
    case Outcome:
        return entry->bodiesKept ? service::callEndName(entry->end)
                                 : service::callEndName(entry->end) + QStringLiteral(" (texts not kept)");
    case Duration:
        return QStringLiteral("%1 ms").arg(locale.toString(entry->durationMs));
    case AnswerSize:
        return locale.toString(entry->answerSize);
    default:
        return {};
    }
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Time:
        return QStringLiteral("Time");
    case Page:
        return QStringLiteral("Page");
    case Address:
        return QStringLiteral("Address");
    case Outcome:
        return QStringLiteral("Outcome");
    case Duration:
        return QStringLiteral("Duration");
    case AnswerSize:
        return QStringLiteral("Answer size");
    default:
        return {};
    }
}

} // namespace qev::historyview
