/*
 * Runs closures on threads of its own and posts their results to the receiver's event loop.
 * begin() records a Piece in the Shared state and gives it either a new thread or a place in the
 * queue of the one worker. Both paths end in runPiece(), which takes the piece off the active list
 * and wakes the waiters. Task::deliver() queues a call that checks the alive and superseded flags
 * just before it runs. While threads run, the mutex guards active, latest, queue and closing;
 * runners and worker belong to the receiver's thread.
 */
#include "platform/work/BackgroundWork.h"

#include <QMetaObject>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace qev::work {

struct BackgroundWork::Piece {
    std::shared_ptr<Shared> shared;
    Work work;
    std::stop_source source;
    std::atomic<bool> superseded{false}; // read and written on the receiver's thread
    // Set under the mutex by runPiece() but read without it when begin() looks for finished
    // threads, so it has to be atomic.
    std::atomic<bool> ended{false};
};

struct BackgroundWork::Shared {
    QObject* receiver = nullptr;
    Order order = Order::AtOnce;
    std::atomic<bool> alive{true}; // read and written on the receiver's thread

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::shared_ptr<Piece>> active; // under way or waiting
    // Stays set after the piece has ended, so a newer one can still drop its results waiting in
    // the receiver's event queue.
    std::shared_ptr<Piece> latest;

    struct Runner {
        std::shared_ptr<Piece> piece;
        std::jthread thread;
    };
    std::list<Runner> runners; // at once: one thread per piece

    std::deque<std::shared_ptr<Piece>> queue; // in turn: the pieces waiting, and their one thread
    bool closing = false;
    std::jthread worker;

    void runPiece(const std::shared_ptr<Piece>& piece) {
        try {
            piece->work(Task(piece));
        } catch (const std::exception& e) {
            // A piece reports its own failures through deliver(); one that escapes ends only it.
            qWarning("Work off the window's thread failed: %s", e.what());
        } catch (...) {
            qWarning("Work off the window's thread failed");
        }
        piece->work = nullptr; // what it holds goes on its own thread
        {
            const std::lock_guard lock(mutex);
            std::erase(active, piece);
            piece->ended = true;
        }
        changed.notify_all();
    }

    void runInTurn() {
        std::unique_lock lock(mutex);
        for (;;) {
            // Closing alone does not end the loop: pieces still queued are run first.
            changed.wait(lock, [this] { return closing || !queue.empty(); });
            if (queue.empty())
                return; // closing, and nothing left
            std::shared_ptr<Piece> piece = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            runPiece(piece);
            // Let go before the lock is taken again, so a last reference destroys the piece
            // outside the mutex and a waiting worker holds none.
            piece.reset();
            lock.lock();
        }
    }
};

std::stop_token BackgroundWork::Task::stopToken() const {
    return piece_->source.get_token();
}

void BackgroundWork::Task::deliver(std::function<void()> f) const {
    if (!piece_->shared->receiver)
        return;
    // The queued call holds the piece, and through it the shared state, so both flags can still be
    // read after the helper is gone.
    QMetaObject::invokeMethod(
        piece_->shared->receiver,
        [piece = piece_, f = std::move(f)] {
            if (piece->shared->alive && !piece->superseded)
                f();
        },
        Qt::QueuedConnection);
}

BackgroundWork::BackgroundWork(QObject* receiver, Order order) : shared_(std::make_shared<Shared>()) {
    shared_->receiver = receiver;
    shared_->order = order;
}

BackgroundWork::~BackgroundWork() {
    // Cleared first, so that results already queued on the receiver's thread are dropped when
    // their turn comes.
    shared_->alive = false;
    stop();
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->closing = true;
    }
    shared_->changed.notify_all();
    // Joined without the mutex held, since each piece takes it in runPiece() to leave the active
    // list.
    if (shared_->worker.joinable())
        shared_->worker.join();
    shared_->runners.clear(); // joins
    // Nothing runs any more: the pieces' references back to the shared state go.
    shared_->active.clear();
    shared_->queue.clear();
    shared_->latest.reset();
}

void BackgroundWork::start(Work work) {
    begin(std::move(work), false);
}

void BackgroundWork::startLatest(Work work) {
    begin(std::move(work), true);
}

void BackgroundWork::begin(Work work, bool latest) {
    auto piece = std::make_shared<Piece>();
    piece->shared = shared_;
    piece->work = std::move(work);
    std::shared_ptr<Piece> older;
    {
        const std::lock_guard lock(shared_->mutex);
        // Listed before its thread can run, so waitUntilIdle() called right after start() waits
        // for it.
        shared_->active.push_back(piece);
        if (latest) {
            // If A is under way when startLatest(B) comes, A is the older one and gets marked; a
            // result A has already queued is then skipped, even if A never looks at its token.
            older = std::exchange(shared_->latest, piece);
            if (older)
                older->superseded = true;
        }
    }
    if (older)
        older->source.request_stop(); // outside the lock: its callbacks may take locks of their own

    if (shared_->order == Order::InTurn) {
        {
            const std::lock_guard lock(shared_->mutex);
            shared_->queue.push_back(std::move(piece));
        }
        shared_->changed.notify_all();
        // Made with the first piece. Its wait checks the queue before sleeping, so a notification
        // sent before the thread existed is not missed. The raw pointer holds because the
        // destructor joins the thread before letting the shared state go.
        if (!shared_->worker.joinable())
            shared_->worker = std::jthread([shared = shared_.get()] { shared->runInTurn(); });
        return;
    }
    // Threads whose piece has ended are joined at once; the others go at a later start.
    shared_->runners.remove_if([](const Shared::Runner& runner) { return runner.piece->ended.load(); });
    Shared::Runner& runner = shared_->runners.emplace_back();
    runner.piece = piece;
    runner.thread = std::jthread([shared = shared_.get(), piece] { shared->runPiece(piece); });
}

void BackgroundWork::supersede() {
    std::shared_ptr<Piece> older;
    {
        const std::lock_guard lock(shared_->mutex);
        older = std::exchange(shared_->latest, nullptr);
    }
    if (older) {
        older->superseded = true;
        older->source.request_stop();
    }
}

void BackgroundWork::stop() {
    std::vector<std::shared_ptr<Piece>> pieces;
    {
        const std::lock_guard lock(shared_->mutex);
        // Copied so that stop callbacks run without the mutex. The pieces are not marked
        // superseded, so what they deliver still runs.
        pieces = shared_->active;
    }
    for (const auto& piece : pieces)
        piece->source.request_stop();
}

bool BackgroundWork::waitUntilIdle(std::chrono::milliseconds limit) {
    std::unique_lock lock(shared_->mutex);
    // Idle covers the work only: results handed to deliver() may still wait in the receiver's
    // event queue.
    return shared_->changed.wait_for(lock, limit, [this] { return shared_->active.empty(); });
}

void BackgroundWork::waitUntilIdle() {
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait(lock, [this] { return shared_->active.empty(); });
}

bool BackgroundWork::idle() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->active.empty();
}

} // namespace qev::work
