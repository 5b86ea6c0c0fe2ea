// Per-owner background task scheduler.
//
// Every owner of background work (pages, step handlers, dialogs) keeps its own
// Scheduler. Tasks are queued under a string id: a fixed id keeps at most one
// task of a kind pending, a fresh UUID from NewTaskId() makes an anonymous one.
// No thread exists while there is no work: an Add that finds no idle worker
// starts one, and a worker ends as soon as the queue is empty.
//
// Notes on termination paths:
//  - EXIT POINT (worker): the queue is found empty; the worker moves its own
//    entry from the workers list to the ended list and ends. It is joined by
//    the next Add or by Shutdown, never detached: its last steps still use
//    the scheduler's locks, so no worker outlives the scheduler.
//  - EXIT POINT (worker): the stop flag is set; the worker ends after its
//    current body returns. Tasks still queued never run.
//  - EXIT POINT (Shutdown): every entry of the workers and ended lists is
//    moved to the joining list under the queue lock and joined. Called from
//    another thread, it returns only once every thread the scheduler started
//    has ended, also those that a Shutdown on a worker or an Add is still
//    joining.
//  - EXIT POINT (Shutdown on a worker): the others are joined as above; the
//    caller's own entry stays in the workers list, so that the owner's
//    Shutdown joins it once its body has returned, and the call throws.
//  - EXIT POINT (destructor on a worker): after that Shutdown the caller's
//    entry is detached, and the worker ends as soon as its body returns,
//    without touching the scheduler again.
#pragma once

#include <windows.h>

#include "base/Handles.h"

#include <any>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>
#include <deque>

namespace task_scheduler {

struct Context;

using TaskFunc = std::function<int(const std::shared_ptr<Context>&)>;

// A queued task; made only by MakeTopTask.
struct TopTask {
    std::any payload;
    std::string id;
    // 1: the worker yields its time slice once before running the body.
    // Add starts a new worker only for hints 0 and 1.
    int32_t hint = 0;
    TaskFunc body;
};

// Shared state of one task from the moment it was added: the body receives it,
// polls `cancel`, and may park side jobs in `jobs`.
struct Context {
    enum State : int32_t { kQueued = 0, kRunning = 1, kFinished = 2 };

    std::shared_ptr<TopTask> task;
    int32_t state = kQueued;         // guarded by mutex; only moves forward
    std::atomic<int32_t> cancel{0};  // 1 once cancellation was requested
    std::mutex mutex;
    int32_t result = 0;  // the body's return value; 0 when it threw
    std::condition_variable cancelSignal;
    std::condition_variable doneSignal;
    std::vector<std::shared_future<std::any>> jobs;
    std::exception_ptr exception;  // taken out by WaitTask
    uint32_t threadId = 0;         // the thread that runs or ran the body

    bool IsCancelled() const { return cancel.load() == 1; }

    // Starts `job` at once on a thread of its own (not a worker of the pool)
    // and keeps its future in `jobs`, so that the job ends before the
    // context goes away. Called by the task's body, which alone touches
    // `jobs`. An exception that ends the job stays in the future.
    std::shared_future<std::any> RunAsync(std::function<std::any()> job)
    {
        std::shared_future<std::any> future = std::async(std::launch::async, std::move(job)).share();
        jobs.push_back(future);
        return future;
    }

    Context() = default;
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    // Side jobs must end before their state goes away.
    ~Context();
};

struct AddResult {
    enum Code : uint16_t { kNone = 0, kIdExists = 1, kIdNotExists = 2 };

    const char* texts[3] = {"None Error", "ID Exists", "ID Not Exists"};
    uint16_t code = kNone;

    const char* Text() const { return texts[code < 3 ? code : 0]; }
    bool Ok() const { return code == kNone; }
};

// Start-up barrier between Add and the worker it starts.
class Semaphore {
public:
    Semaphore() = default;
    ~Semaphore() { Close(); }
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Closes an existing semaphore, then creates one expecting n signals.
    // Throws std::runtime_error when the Win32 semaphore cannot be created.
    void Create(int32_t n);
    // One signal; ignored while no signal is expected.
    void Signal();
    // Waits until the expected signals arrived; returns at once when the
    // semaphore is closed meanwhile.
    void Wait();
    // Releases the waiters and closes the handle.
    void Close();

private:
    std::mutex lock_;
    std::shared_ptr<base::UniqueHandle> handle_;  // shared with the waiters
    std::atomic<int32_t> expected_{0};
    int32_t total_ = 0;
};

// What every owner hands the constructor: the machine's hardware threads, at
// least one. The scheduler only stores it (NominalWorkerCount), since a worker
// starts per task that finds none idle; one count keeps the owners alike.
unsigned DefaultWorkerCount();

class Scheduler {
public:
    // `nominalWorkers` is stored; it does not bound the number of workers.
    explicit Scheduler(unsigned nominalWorkers);
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    AddResult Post(TaskFunc body);
    AddResult Add(const std::shared_ptr<TopTask>& task);
    AddResult CancelTask(const std::string& id);
    AddResult IsTaskIdle(const std::string& id, bool& idle);
    // Blocks until the task has finished, or until Shutdown while it is still
    // queued (it never runs then); rethrows its body's exception once. A body
    // must not wait for its own id.
    AddResult WaitTask(const std::string& id);
    // Cancels everything and joins the workers; may be called more than once.
    // Called from one of its own workers it joins the others and throws
    // std::system_error (resource deadlock would occur).
    void Shutdown();
    void WaitStartBarrier();

    unsigned NominalWorkerCount() const { return nominalWorkers_; }

private:
    struct Fnv1a {
        size_t operator()(const std::string& s) const noexcept;
    };
    struct Worker {
        std::thread thread;
        std::thread::id id;
    };

    using WorkerList = std::list<Worker>;

    void WorkerLoop();
    // Joins the workers that left their loop; takes the queue lock, so the
    // caller must not hold it.
    void JoinEndedWorkers();
    // Moves every entry of `list` but the one of thread `except` to joining_
    // and adds it to `claimed`; the caller holds the queue lock.
    void Claim(WorkerList& list, std::thread::id except, std::vector<WorkerList::iterator>& claimed);
    static bool Holds(const WorkerList& list, std::thread::id id);
    // Joins the entries the caller moved to joining_ under the queue lock,
    // which it holds; the lock is released during the joins.
    void JoinClaimed(std::unique_lock<std::mutex>& queueGuard, const std::vector<WorkerList::iterator>& claimed);
    // On the destructor's own worker: detaches that worker's thread.
    void LetGoOfCallingWorker();

    std::unordered_map<std::string, std::shared_ptr<Context>, Fnv1a> contexts_;
    std::deque<std::shared_ptr<TopTask>> queue_;
    const size_t residentWorkers_ = 0;
    const unsigned nominalWorkers_;
    WorkerList workers_;
    WorkerList ended_;    // left their loop, not yet joined
    WorkerList joining_;  // being joined by a Shutdown or an Add
    std::mutex queueLock_;
    std::mutex contextsLock_;
    std::condition_variable workSignal_;
    std::condition_variable joinedSignal_;  // an entry left joining_
    std::atomic<int32_t> idleCount_{0};
    Semaphore startup_;
    std::atomic<bool> stop_{false};
};

std::shared_ptr<TopTask> MakeTopTask(const std::string& id, const TaskFunc& body);
// A fresh UUID text (lower-case 8-4-4-4-12), or empty text when none can be made.
std::string NewTaskId();

}  // namespace task_scheduler
