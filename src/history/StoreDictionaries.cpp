/*
 * Keeps the file's dictionaries in a map by id and reads them again when their number in the file
 * changes. Frames are read through lookup, which reloads on an unknown id, while newest_ points
 * into the same map. Training takes stored frames as samples, writes the result to the file and
 * loads it back from there.
 */
#include "history/StoreDictionaries.h"

#include "history/StoreOpening.h"
#include "platform/core/Exception.h"

#include <QDateTime>

namespace qev::history {

void StoreDictionaries::load() {
    const qint64 count = pragmaValue(db_, "SELECT count(*) FROM dictionaries");
    // count_ starts at -1, which no count equals, so the first call reads even an empty table.
    if (count == count_)
        return;
    SqliteStatement rows(db_, "SELECT content FROM dictionaries ORDER BY trained, id");
    while (rows.step()) {
        std::optional<CallDictionary> dictionary = CallDictionary::fromContent(rows.blob(0).toByteArray());
        if (!dictionary)
            continue; // not one of ours: frames that name it cannot be read, the others can
        const quint32 id = dictionary->id();
        // Rows come oldest first, so the last usable one stays as newest_. Map entries keep their
        // address when others are added, so pointers handed out earlier stay valid.
        newest_ = &dictionaries_.insert_or_assign(id, std::move(*dictionary)).first->second;
    }
    // Set after the loop, so a read that throws is repeated next time.
    count_ = count;
}

DictionaryLookup StoreDictionaries::lookup() {
    // Captures this, so the function must not outlive the object.
    return [this](quint32 id) -> const CallDictionary* {
        auto found = dictionaries_.find(id);
        if (found == dictionaries_.end()) {
            load(); // made by another process meanwhile
            found = dictionaries_.find(id);
        }
        return found == dictionaries_.end() ? nullptr : &found->second;
    };
}

void StoreDictionaries::trainWhenDue() {
    if (newest_ || trainingTried_)
        return;
    // Enough calls that a dictionary learns what they share rather than one call's values.
    constexpr int kTrainingCalls = 300;
    if (pragmaValue(db_, "SELECT count(*) FROM bodies") < kTrainingCalls)
        return;
    // Set before the work, so samples that give no dictionary are not tried again; too few calls
    // return above and leave it unset.
    trainingTried_ = true;
    std::vector<QByteArray> samples;
    SqliteStatement frames(db_, "SELECT frame FROM bodies ORDER BY id DESC LIMIT ?1");
    frames.bind(1, kTrainingCalls);
    while (frames.step()) {
        try {
            samples.push_back(decompressPacked(frames.blob(0), lookup()));
        } catch (const Exception&) {
            // a damaged frame is no sample
        }
    }
    frames.reset();
    const std::optional<CallDictionary> dictionary = CallDictionary::train(samples);
    if (!dictionary)
        return;
    // Begun only after training, so other writers do not wait for that. OR IGNORE keeps a row that
    // already has this id.
    SqliteTransaction transaction(db_);
    SqliteStatement(db_, "INSERT OR IGNORE INTO dictionaries(id, trained, content) VALUES(?1, ?2, ?3)")
        .bind(1, dictionary->id())
        .bind(2, QDateTime::currentMSecsSinceEpoch())
        .bindBlob(3, dictionary->content())
        .run();
    transaction.commit();
    // Forces the reload even when the insert was ignored and the count is unchanged.
    count_ = -1;
    load();
}

} // namespace qev::history
