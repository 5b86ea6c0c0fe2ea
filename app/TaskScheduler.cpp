#include "app/TaskScheduler.h"

#include <rpc.h>

#include "base/SubsystemLog.h"

#include <iterator>
#include <stdexcept>
#include <system_error>

namespace task_scheduler {

namespace {

// Set on a worker whose body destroyed its own scheduler. Kept by the thread,
// not the scheduler, since it is read after the scheduler is gone.
thread_local bool tSchedulerGone = false;

}  // namespace

Context::~Context()
{
    for (auto& job : jobs) {
        if (job.valid()) job.wait();
    }
}

// ---------------------------------------------------------------------------

void Semaphore::Create(int32_t n)
{
    Close();
    std::lock_guard<std::mutex> guard(lock_);
    auto h = std::make_shared<base::UniqueHandle>(::CreateSemaphoreW(nullptr, 0, n > 0 ? n : 1, nullptr));
    if (!*h) {
        const DWORD error = ::GetLastError();
        OV_LOG_WIN32_CODE(app, err, "CreateSemaphoreW", std::to_string(n) + " signals", error);
        throw std::runtime_error("Failed to call Function: ::CreateSemaphoreW error: " + std::to_string(error));
    }
    handle_ = std::move(h);
    expected_ = n;
    total_ = n;
}

void Semaphore::Signal()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!handle_ || expected_ <= 0) return;
    --expected_;
    OV_WIN32_BOOL(app, warn, "task semaphore", ::ReleaseSemaphore(handle_->get(), 1, nullptr));
}

void Semaphore::Wait()
{
    // Each waiter shares the handle, so that Close may drop it meanwhile
    // without closing it under a wait. Signals and Close together release
    // exactly `total_` counts, so these waits always end.
    std::shared_ptr<base::UniqueHandle> waitOn;
    int32_t count = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!handle_) return;
        waitOn = handle_;
        count = total_;
    }
    for (int32_t i = 0; i < count; ++i) ::WaitForSingleObject(waitOn->get(), INFINITE);
}

void Semaphore::Close()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!handle_) return;
    int32_t outstanding = expected_.exchange(0);
    if (outstanding > 0)
        OV_WIN32_BOOL(app, warn, "task semaphore", ::ReleaseSemaphore(handle_->get(), outstanding, nullptr));
    handle_.reset();
}

// ---------------------------------------------------------------------------

size_t Scheduler::Fnv1a::operator()(const std::string& s) const noexcept
{
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return static_cast<size_t>(h);
}

unsigned DefaultWorkerCount()
{
    const unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1;
}

Scheduler::Scheduler(unsigned nominalWorkers) : contexts_(8), nominalWorkers_(nominalWorkers)
{
    contexts_.max_load_factor(1.0f);
}

Scheduler::~Scheduler()
{
    try {
        Shutdown();
    } catch (...) {
        // Destroyed from one of its own workers: the others were joined, and
        // this one, which cannot be, is let go.
        LetGoOfCallingWorker();
    }
    startup_.Close();
}

AddResult Scheduler::Post(TaskFunc body)
{
    return Add(MakeTopTask(NewTaskId(), body));
}

AddResult Scheduler::Add(const std::shared_ptr<TopTask>& task)
{
    JoinEndedWorkers();
    AddResult result;
    std::unique_lock<std::mutex> contextsGuard(contextsLock_);

    auto found = contexts_.find(task->id);
    if (found != contexts_.end()) {
        std::lock_guard<std::mutex> g(found->second->mutex);
        if (found->second->state != Context::kFinished) {
            result.code = AddResult::kIdExists;
            return result;
        }
    }

    auto context = std::make_shared<Context>();
    context->task = task;

    {
        std::lock_guard<std::mutex> queueGuard(queueLock_);
        queue_.push_back(task);
    }
    workSignal_.notify_one();

    if (idleCount_.load() == 0 && (task->hint == 0 || task->hint == 1)) {
        startup_.Create(1);
        try {
            std::lock_guard<std::mutex> queueGuard(queueLock_);
            Worker worker;
            worker.thread = std::thread([this] { WorkerLoop(); });
            worker.id = worker.thread.get_id();
            workers_.push_back(std::move(worker));
        } catch (...) {
            // The task stays queued without a Context; a worker drops it.
            startup_.Close();
            contextsGuard.unlock();
            throw;
        }
        WaitStartBarrier();
        std::this_thread::yield();
    }

    contexts_[task->id] = std::move(context);
    return result;
}

AddResult Scheduler::CancelTask(const std::string& id)
{
    AddResult result;
    std::lock_guard<std::mutex> guard(contextsLock_);
    auto found = contexts_.find(id);
    if (found == contexts_.end()) {
        result.code = AddResult::kIdNotExists;
        return result;
    }
    found->second->cancel = 1;
    found->second->cancelSignal.notify_one();
    return result;
}

AddResult Scheduler::IsTaskIdle(const std::string& id, bool& idle)
{
    AddResult result;
    std::lock_guard<std::mutex> guard(contextsLock_);
    auto found = contexts_.find(id);
    if (found == contexts_.end()) {
        idle = true;
        result.code = AddResult::kIdNotExists;
        return result;
    }
    std::lock_guard<std::mutex> g(found->second->mutex);
    idle = found->second->state == Context::kFinished;
    return result;
}

AddResult Scheduler::WaitTask(const std::string& id)
{
    AddResult result;
    std::shared_ptr<Context> context;
    {
        std::lock_guard<std::mutex> guard(contextsLock_);
        auto found = contexts_.find(id);
        if (found == contexts_.end()) {
            result.code = AddResult::kIdNotExists;
            return result;
        }
        context = found->second;
    }
    std::exception_ptr thrown;
    {
        std::unique_lock<std::mutex> lock(context->mutex);
        // A task still queued when the scheduler stops never runs: its waiter
        // is let go, or Shutdown would wait for that waiter for ever.
        context->doneSignal.wait(lock, [&] {
            return context->state == Context::kFinished || (stop_ && context->state == Context::kQueued);
        });
        std::swap(thrown, context->exception);
    }
    if (thrown) std::rethrow_exception(thrown);
    return result;
}

void Scheduler::Shutdown()
{
    stop_ = true;
    {
        std::lock_guard<std::mutex> guard(contextsLock_);
        for (auto& entry : contexts_) {
            entry.second->cancel = 1;
            entry.second->cancelSignal.notify_one();
            std::lock_guard<std::mutex> g(entry.second->mutex);
            entry.second->doneSignal.notify_all();
        }
    }
    startup_.Close();

    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> queueGuard(queueLock_);
    // A worker that another Shutdown is joining leaves the joins to it: were
    // it to join that one's thread in turn, each would wait for the other.
    if (Holds(joining_, self)) throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    // Its own worker cannot join itself, so its entry stays for a Shutdown
    // from another thread (the owner's destructor) to join once its body has
    // returned; until then the scheduler is still in use by that thread.
    const bool onOwnWorker = Holds(workers_, self);
    for (;;) {
        workSignal_.notify_all();
        std::vector<WorkerList::iterator> claimed;
        Claim(workers_, self, claimed);
        Claim(ended_, self, claimed);
        if (!claimed.empty()) {
            // A worker that a body's Add started meanwhile is found next round.
            JoinClaimed(queueGuard, claimed);
            continue;
        }
        if (onOwnWorker || joining_.empty()) break;
        // Another Shutdown (a worker's own) or a body's Add still joins
        // threads of this scheduler, and this one may not return before they
        // have ended.
        joinedSignal_.wait(queueGuard);
    }
    if (onOwnWorker) throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
}

void Scheduler::Claim(WorkerList& list, std::thread::id except, std::vector<WorkerList::iterator>& claimed)
{
    for (auto it = list.begin(); it != list.end();) {
        auto next = std::next(it);
        if (it->id != except) {
            joining_.splice(joining_.end(), list, it);
            claimed.push_back(it);
        }
        it = next;
    }
}

bool Scheduler::Holds(const WorkerList& list, std::thread::id id)
{
    for (const Worker& worker : list) {
        if (worker.id == id) return true;
    }
    return false;
}

void Scheduler::JoinClaimed(std::unique_lock<std::mutex>& queueGuard, const std::vector<WorkerList::iterator>& claimed)
{
    // The entries stay in joining_ meanwhile, and only this caller touches
    // their threads: the list's nodes do not move while others change it.
    queueGuard.unlock();
    for (auto it : claimed) {
        if (it->thread.joinable()) it->thread.join();
    }
    queueGuard.lock();
    for (auto it : claimed) joining_.erase(it);
    joinedSignal_.notify_all();
}

void Scheduler::LetGoOfCallingWorker()
{
    std::lock_guard<std::mutex> queueGuard(queueLock_);
    for (Worker& worker : workers_) {
        if (worker.id != std::this_thread::get_id()) continue;
        worker.thread.detach();
        // Its loop reads this once the body that destroys the scheduler has
        // returned, and ends without another look at the scheduler.
        tSchedulerGone = true;
        return;
    }
}

void Scheduler::JoinEndedWorkers()
{
    // Each has left its loop and only runs to its end. Claimed as Shutdown
    // claims its threads, so that a Shutdown meanwhile waits for these too.
    std::unique_lock<std::mutex> queueGuard(queueLock_);
    std::vector<WorkerList::iterator> claimed;
    Claim(ended_, std::thread::id(), claimed);
    if (!claimed.empty()) JoinClaimed(queueGuard, claimed);
}

void Scheduler::WaitStartBarrier()
{
    startup_.Wait();
}

void Scheduler::WorkerLoop()
{
    for (;;) {
        if (stop_) {
            // An Add that a body made while Shutdown ran waits for this
            // worker to start.
            startup_.Signal();
            return;
        }

        std::unique_lock<std::mutex> queueGuard(queueLock_);
        if (queue_.empty()) {
            if (workers_.size() > residentWorkers_) {
                // Not detached: its last steps (this signal, the unlock of the
                // queue lock) still touch the scheduler, so whoever destroys
                // it joins this thread first.
                for (auto it = workers_.begin(); it != workers_.end(); ++it) {
                    if (it->id == std::this_thread::get_id()) {
                        ended_.splice(ended_.end(), workers_, it);
                        break;
                    }
                }
                // The Add that started this worker may still wait for it
                // when another worker took its task first.
                startup_.Signal();
                return;
            }
            // Only reached once Shutdown took the list (an entry is appended
            // under this lock together with starting its thread). Wait with
            // the stop flag in the predicate: Shutdown notifies under this
            // lock, so the wake-up cannot fall between check and wait.
            ++idleCount_;
            startup_.Signal();
            workSignal_.wait(queueGuard, [this] { return stop_.load() || !queue_.empty(); });
            --idleCount_;
            if (queue_.empty() || stop_) return;
        } else {
            startup_.Signal();
        }

        std::shared_ptr<TopTask> task = queue_.front();
        queue_.pop_front();
        queueGuard.unlock();

        std::shared_ptr<Context> context;
        {
            std::lock_guard<std::mutex> guard(contextsLock_);
            auto found = contexts_.find(task->id);
            // Only the Context made for this very task: a finished task of the
            // same id may still be stored when Add failed to store the new one.
            if (found != contexts_.end() && found->second->task == task) context = found->second;
        }
        if (!context) continue;

        {
            std::lock_guard<std::mutex> g(context->mutex);
            context->threadId = ::GetCurrentThreadId();
            context->state = Context::kRunning;
        }
        if (task->hint == 1) std::this_thread::yield();

        int32_t result = 0;
        std::exception_ptr thrown;
        try {
            if (!task->body) throw std::bad_function_call();
            result = task->body(context);
        } catch (...) {
            thrown = std::current_exception();
            result = 0;
        }

        {
            std::lock_guard<std::mutex> g(context->mutex);
            context->result = result;
            context->exception = thrown;
            context->state = Context::kFinished;
        }
        context->doneSignal.notify_all();
        // The body destroyed the scheduler from this very thread: its memory
        // may already belong to something else.
        if (tSchedulerGone) return;
    }
}

// ---------------------------------------------------------------------------

std::shared_ptr<TopTask> MakeTopTask(const std::string& id, const TaskFunc& body)
{
    auto task = std::make_shared<TopTask>();
    task->id = id;
    task->hint = 0;
    task->body = body;
    return task;
}

std::string NewTaskId()
{
    UUID uuid{};
    if (::UuidCreate(&uuid) == RPC_S_UUID_NO_ADDRESS) return {};
    RPC_CSTR text = nullptr;
    if (::UuidToStringA(&uuid, &text) == RPC_S_OUT_OF_MEMORY || !text) return {};
    std::string id(reinterpret_cast<const char*>(text));
    ::RpcStringFreeA(&text);
    return id;
}

}  // namespace task_scheduler
