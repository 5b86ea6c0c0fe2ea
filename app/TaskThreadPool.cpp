/*
 * Queues tasks under a key and runs them in order of arrival on threads started on demand. AddTask
 * stores a task and, below the maximum, starts a worker; the worker claims the first pending task
 * under that task's own lock, runs it, drops it from the list and looks again until nothing is
 * pending. StopAll marks the tasks, cancels them and joins the threads. Where locks nest, the
 * counts lock comes before the threads or tasks lock, and a task's own lock before the tasks lock;
 * a new path must keep that order.
 */
#include "app/TaskThreadPool.h"

#include <process.h>

#include "base/SubsystemLog.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace {

struct WorkerArgument {
    CTaskThreadPool* pool;
};

}  // namespace

CTaskThreadPool::~CTaskThreadPool()
{
    // Workers may still post notifications while they end, so the owner is released only after the
    // join.
    StopAll();
    std::lock_guard<std::mutex> lock(notifyLock_);
    notifyOwner_.reset();
}

// Raising the maximum starts nothing by itself; the next AddTask does. Lowering it lets surplus
// workers go between tasks: from 3 active to a maximum of 1, the first two to check see 3 > 1 and
// 2 > 1 and leave, the third stays.
void CTaskThreadPool::SetMaxThreads(uint32_t count)
{
    std::lock_guard<std::mutex> lock(countsLock_);
    maxWorkers_ = count == 0 ? 1 : static_cast<int32_t>(count);
}

void CTaskThreadPool::SetNotify(HWND window, std::shared_ptr<void> owner)
{
    std::lock_guard<std::mutex> lock(notifyLock_);
    notifyWindow_ = window;
    notifyOwner_ = std::move(owner);
}

void CTaskThreadPool::AddTask(const std::wstring& key, std::shared_ptr<ITask> task)
{
    ReapThreads();
    if (!task || HasGroup(key)) return;
    {
        // The task must be in the list before the counts lock is taken below. A worker about to
        // leave holds that lock for its last look, so either it finds this task or the count read
        // below is already lowered.
        std::lock_guard<std::mutex> lock(tasksLock_);
        tasks_.push_back(std::move(task));
        groups_[key] = tasks_.size() - 1;
    }
    std::lock_guard<std::mutex> lock(countsLock_);
    if (activeWorkers_ < maxWorkers_) StartWorker();
}

// Called under the counts lock. The new worker is counted here rather than
// when its thread gets going, so that two quick AddTask calls cannot start
// more workers than the maximum, which would then all see the pool
// oversized and leave, stranding the queued tasks.
void CTaskThreadPool::StartWorker()
{
    std::lock_guard<std::mutex> lock(threadsLock_);
    auto entry = std::make_unique<ThreadEntry>();
    auto* argument = new WorkerArgument{this};
    ++liveWorkers_;
    ++activeWorkers_;
    // The threads lock is still held here, so even a worker that ends at once cannot reap before
    // its entry is in the list. From here the thread owns the argument and deletes it; only when
    // no thread was made is it freed below.
    entry->handle.reset(reinterpret_cast<HANDLE>(
        _beginthreadex(nullptr, 0, &CTaskThreadPool::ThreadEntryProc, argument, 0, &entry->id)));
    if (!entry->handle) {
        OV_LOG_LAST_ERROR(app, err, "_beginthreadex", "task pool worker");
        --liveWorkers_;
        --activeWorkers_;
        delete argument;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    threads_.push_back(std::move(entry));
}

unsigned __stdcall CTaskThreadPool::ThreadEntryProc(void* argument)
{
    auto* worker = static_cast<WorkerArgument*>(argument);
    try {
        worker->pool->WorkerLoop();
    } catch (...) {
        OV_LOG_CAUGHT(app, "task pool thread");
    }
    delete worker;
    return 0;
}

void CTaskThreadPool::WorkerLoop()
{
    int32_t activeLeft = 0;
    int32_t liveLeft = 0;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(countsLock_);
            if (activeWorkers_ > maxWorkers_) {
                // The remaining counts are copied under the lock, so that the messages after the
                // loop reflect this worker's own departure even if AddTask starts another one
                // meanwhile.
                activeLeft = --activeWorkers_;
                liveLeft = --liveWorkers_;
                break;
            }
        }
        std::shared_ptr<ITask> task = FindTaskByState(ITask::kPending);
        if (!task) {
            std::lock_guard<std::mutex> lock(countsLock_);
            task = FindTaskByState(ITask::kPending);
            if (!task) {
                activeLeft = --activeWorkers_;
                liveLeft = --liveWorkers_;
                break;
            }
        }
        // The result is not needed: a task claimed by someone else is no longer pending, so the
        // next search passes over it.
        RunTask(task);
    }
    if (activeLeft <= 0) NotifyWindow(kMsgNoActiveWorker);
    if (liveLeft <= 0) NotifyWindow(kMsgNoLiveWorker);
    ReapThreads();
}

bool CTaskThreadPool::RunTask(const std::shared_ptr<ITask>& task)
{
    {
        // Test and change of the state happen under the task's lock, so of two workers that found
        // the same task only one runs it, and RequestStop sees it either as pending or as running.
        std::unique_lock<std::mutex> lock(task->lock_);
        uint32_t state = task->state_.load();
        if (!(state & ITask::kPending)) return false;  // another worker claimed it, or it was stopped
        task->state_ = (state & ~ITask::kPending) | ITask::kRunning;
    }
    try {
        task->Run();
    } catch (...) {
        // Nothing may leave a thread start routine; the task's failure is its own.
        OV_LOG_CAUGHT(app, "task pool worker");
    }
    DropTask(task.get());
    return true;
}

bool CTaskThreadPool::RequestStop(const std::shared_ptr<ITask>& task)
{
    std::lock_guard<std::mutex> lock(task->lock_);
    task->state_ |= ITask::kStopRequested;
    if (task->state_ & ITask::kRunning) return true;
    // A worker may already hold a pointer to this task; with the pending bit gone, its RunTask
    // returns false and the task never starts.
    task->state_ &= ~ITask::kPending;
    DropTask(task.get());
    return false;
}

void CTaskThreadPool::FinishStop(const std::shared_ptr<ITask>& task)
{
    {
        std::lock_guard<std::mutex> lock(task->lock_);
        if (task->state_ & ITask::kStopRequested)
            task->state_ = (task->state_ & ~ITask::kStopRequested) | ITask::kStopped;
    }
    // Cancel is called outside the task's lock, for dropped tasks as well as running ones. The
    // caller's pointer keeps the task alive even if its worker has dropped it by now.
    task->Cancel();
}

// The groups hold positions in the task list, so those behind the erased one move down. With A, B,
// C at 0, 1, 2, dropping B erases its key and turns C's 2 into 1. The freed key can be added
// again.
void CTaskThreadPool::DropTask(const ITask* task)
{
    std::lock_guard<std::mutex> lock(tasksLock_);
    size_t index = 0;
    while (index < tasks_.size() && tasks_[index].get() != task) ++index;
    if (index == tasks_.size()) return;
    tasks_.erase(tasks_.begin() + static_cast<std::ptrdiff_t>(index));
    for (auto it = groups_.begin(); it != groups_.end();) {
        if (it->second == index) {
            it = groups_.erase(it);
            continue;
        }
        if (it->second > index) --it->second;
        ++it;
    }
}

std::shared_ptr<ITask> CTaskThreadPool::FindTaskByState(uint32_t bits)
{
    std::lock_guard<std::mutex> lock(tasksLock_);
    for (const auto& task : tasks_)
        if ((task->state_.load() & bits) == bits) return task;
    return nullptr;
}

std::shared_ptr<ITask> CTaskThreadPool::GetTaskAt(size_t index)
{
    std::lock_guard<std::mutex> lock(tasksLock_);
    // The list may have shrunk since the caller asked for its size, hence the null result past the
    // end.
    return index < tasks_.size() ? tasks_[index] : nullptr;
}

size_t CTaskThreadPool::TaskCount()
{
    std::lock_guard<std::mutex> lock(tasksLock_);
    return tasks_.size();
}

bool CTaskThreadPool::HasGroup(const std::wstring& key)
{
    std::lock_guard<std::mutex> lock(tasksLock_);
    return groups_.count(key) != 0;
}

bool CTaskThreadPool::StopAll()
{
    // Every task is marked before any is cancelled: a running task that
    // returns on Cancel would otherwise let its worker start a pending task
    // that the walk has not reached yet.
    std::vector<std::shared_ptr<ITask>> stopping;
    size_t index = 0;
    while (index < TaskCount()) {
        std::shared_ptr<ITask> task = GetTaskAt(index);
        if (!task) break;
        if (std::find(stopping.begin(), stopping.end(), task) != stopping.end()) {
            ++index;  // a running task seen again after the walk restarted
            continue;
        }
        bool running = RequestStop(task);
        stopping.push_back(task);
        // Dropping an unstarted task shifts the rest, so the walk restarts. With R running and P,
        // Q pending: R is marked, P dropped, R skipped, Q dropped, R skipped, end.
        index = running ? index + 1 : 0;
    }
    for (const auto& task : stopping) FinishStop(task);
    JoinAllThreads();
    std::lock_guard<std::mutex> lock(tasksLock_);
    tasks_.clear();
    groups_.clear();
    return true;
}

void CTaskThreadPool::JoinAllThreads()
{
    for (;;) {
        std::unique_ptr<ThreadEntry> entry;
        {
            std::lock_guard<std::mutex> lock(threadsLock_);
            if (threads_.empty()) return;
            if (threads_.front()->id == GetCurrentThreadId())
                throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
            // The entry leaves the list and the lock is released before the wait: a departing
            // worker takes this lock in ReapThreads, and waiting with it held would deadlock.
            entry = std::move(threads_.front());
            threads_.pop_front();
        }
        base::LogText(base::Subsystem::app, spdlog::level::debug, OV_SOURCE_LOC,
                      L"线程取消： id " + std::to_wstring(entry->id) + L"\n", base::LogTarget::fileAndDebugger);
        WaitForSingleObject(entry->handle.get(), INFINITE);
    }
}

void CTaskThreadPool::ReapThreads()
{
    std::list<std::unique_ptr<ThreadEntry>> ended;
    {
        std::lock_guard<std::mutex> lock(threadsLock_);
        for (auto it = threads_.begin(); it != threads_.end();) {
            DWORD code = 0;
            // A worker that reaps on its way out still reads as active and so never waits for
            // itself. Thread routines return 0, which cannot be mistaken for STILL_ACTIVE.
            if (GetExitCodeThread((*it)->handle.get(), &code) && code != STILL_ACTIVE) {
                ended.push_back(std::move(*it));
                it = threads_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& entry : ended) WaitForSingleObject(entry->handle.get(), INFINITE);
}

void CTaskThreadPool::NotifyWindow(UINT message)
{
    HWND window;
    std::shared_ptr<void> owner;
    {
        // Window and owner are copied as a pair, and the message is posted without holding the
        // lock.
        std::lock_guard<std::mutex> lock(notifyLock_);
        window = notifyWindow_;
        owner = notifyOwner_;
    }
    if (window && IsWindow(window))
        PostMessageW(window, message, reinterpret_cast<WPARAM>(owner.get()), reinterpret_cast<LPARAM>(this));
}
