// Work carried off the thread of the object it reports to: each piece runs with a stop token, what it
// hands back runs on the receiver's thread (queued), a newer piece can supersede the older ones
// ("latest only"), and the helper's end asks every piece to stop and waits for its thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <utility>

namespace qev::work {

class BackgroundWork {
public:
    // Each piece on a thread of its own, all at once; or one after another, in the order they were
    // started, on one thread (a piece that keeps a connection to a file between pieces).
    enum class Order { AtOnce, InTurn };

    struct Piece;
    // What a piece of work sees of itself.
    class Task {
    public:
        std::stop_token stopToken() const;
        bool stopRequested() const { return stopToken().stop_requested(); }
        // Runs f on the receiver's thread, unless by then the helper is gone or the piece has been
        // superseded by a newer latest-only one.
        void deliver(std::function<void()> f) const;

    private:
        friend class BackgroundWork;
        explicit Task(std::shared_ptr<Piece> piece) : piece_(std::move(piece)) {}
        std::shared_ptr<Piece> piece_;
    };
    using Work = std::function<void(const Task&)>;

    // Results go to the receiver's thread; the helper is made and used on that thread, and the
    // receiver outlives it.
    explicit BackgroundWork(QObject* receiver, Order order = Order::AtOnce);
    // Work that hands nothing back (deliver() drops what it is given) or reports by its own means.
    explicit BackgroundWork(Order order) : BackgroundWork(nullptr, order) {}
    // Asks every piece to stop and waits for them all. In turn, pieces still waiting run with their
    // stop already asked, so each decides what it still does (a recorder writes what it was given).
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    void start(Work work);
    // Supersedes every piece started before by startLatest(): each is asked to stop, and nothing it
    // delivers runs any more.
    void startLatest(Work work);

    // A piece with one result, handed to done on the receiver's thread.
    template <class Result>
    void run(std::function<Result(std::stop_token)> work, std::function<void(Result)> done) {
        start(resultWork(std::move(work), std::move(done)));
    }
    template <class Result>
    void runLatest(std::function<Result(std::stop_token)> work, std::function<void(Result)> done) {
        startLatest(resultWork(std::move(work), std::move(done)));
    }

    // Supersedes the pieces started by startLatest() without starting another.
    void supersede();
    // Asks every piece under way or waiting to stop; the helper takes new pieces as before.
    void stop();
    // Waits until no piece runs or waits; at most `limit` (false: one still runs).
    bool waitUntilIdle(std::chrono::milliseconds limit);
    void waitUntilIdle();
    bool idle() const;

private:
    struct Shared;
    template <class Result>
    static Work resultWork(std::function<Result(std::stop_token)> work, std::function<void(Result)> done) {
        return [work = std::move(work), done = std::move(done)](const Task& task) {
            auto result = std::make_shared<Result>(work(task.stopToken()));
            if (done)
                task.deliver([done, result] { done(std::move(*result)); });
        };
    }
    void begin(Work work, bool latest);

    std::shared_ptr<Shared> shared_;
};

} // namespace qev::work
