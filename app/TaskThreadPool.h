// On-demand pool of worker threads for keyed ITask objects.
//
// A task is added under a text key; while a task of that key is in the pool
// (queued or running) another one of the same key is dropped unrun. Workers
// exist only while there is work: AddTask starts one while fewer than the
// maximum are active, and a worker ends as soon as nothing is pending.
//
//     CTaskThreadPool pool;                        // usually a member of its user
//     pool.SetMaxThreads(1);                       // one after another, in order
//     pool.AddTask(L"42", std::make_shared<MyTask>(...));
//     ...
//     pool.StopAll();                              // Cancel all, drop the unstarted, join
//
// Notes on a worker's termination paths:
//  - EXIT POINT (idle): no pending task is left, seen twice, the second time
//    under the counts lock, so that a task added meanwhile is either taken by
//    this worker or gets a new one.
//  - EXIT POINT (shrunk): more workers are active than the maximum allows.
// A worker that leaves posts 1956 when no worker is active any more and 1957
// when none is alive, to the notify window if one is set.
#pragma once

#include "app/ITask.h"

#include <windows.h>

#include "base/Handles.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CTaskThreadPool {
public:
    static constexpr UINT kMsgNoActiveWorker = 1956;
    static constexpr UINT kMsgNoLiveWorker = 1957;

    CTaskThreadPool() = default;
    virtual ~CTaskThreadPool();
    CTaskThreadPool(const CTaskThreadPool&) = delete;
    CTaskThreadPool& operator=(const CTaskThreadPool&) = delete;

    // 0 counts as 1.
    void SetMaxThreads(uint32_t count);
    // Adds the task unless its key is present (then it is released unrun and
    // uncancelled). Throws std::system_error when no thread can be made; the
    // task stays added and runs when a later AddTask starts a worker.
    void AddTask(const std::wstring& key, std::shared_ptr<ITask> task);
    // Cancels every task, drops those not started, joins every worker; the
    // pool is empty and usable afterwards. Called from a task's own Run it
    // throws std::system_error (resource deadlock would occur).
    bool StopAll();
    // The window told when the pool goes idle (WPARAM: the owner's address,
    // LPARAM: the pool's). Nobody sets one by default.
    void SetNotify(HWND window, std::shared_ptr<void> owner);

protected:
    struct ThreadEntry {
        base::UniqueHandle handle;
        unsigned id = 0;
    };

    void StartWorker();
    static unsigned __stdcall ThreadEntryProc(void* argument);
    void WorkerLoop();
    void ReapThreads();
    void JoinAllThreads();
    // Runs the task when it is still pending and removes it afterwards;
    // returns whether this call ran it. A task that another worker claimed
    // first is left alone.
    bool RunTask(const std::shared_ptr<ITask>& task);
    bool RequestStop(const std::shared_ptr<ITask>& task);
    void FinishStop(const std::shared_ptr<ITask>& task);
    void DropTask(const ITask* task);
    std::shared_ptr<ITask> FindTaskByState(uint32_t bits);
    std::shared_ptr<ITask> GetTaskAt(size_t index);
    size_t TaskCount();
    bool HasGroup(const std::wstring& key);
    void NotifyWindow(UINT message);

private:
    std::mutex threadsLock_;
    std::list<std::unique_ptr<ThreadEntry>> threads_;
    std::mutex countsLock_;
    std::atomic<int32_t> liveWorkers_{0};
    std::atomic<int32_t> activeWorkers_{0};
    std::atomic<int32_t> maxWorkers_{1};
    std::vector<std::shared_ptr<ITask>> tasks_;
    std::map<std::wstring, size_t> groups_;
    std::mutex tasksLock_;
    std::mutex notifyLock_;
    HWND notifyWindow_ = nullptr;
    std::shared_ptr<void> notifyOwner_;
};
