// A task of CTaskThreadPool, always held through std::shared_ptr.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

class CTaskThreadPool;

class ITask {
public:
    enum StateFlag : uint32_t {
        kPending = 0x01,  // added, not yet started
        kRunning = 0x02,  // a worker has called Run
        kStopRequested = 0x04,
        kStopped = 0x08,  // Cancel has been called
    };

    ITask() = default;
    virtual ~ITask() = default;
    ITask(const ITask&) = delete;
    ITask& operator=(const ITask&) = delete;

    // Does the work on a worker thread; the pool ignores the result.
    virtual bool Run() = 0;
    // Asks a running or not yet started task to give up, and returns at once.
    // It can be called while Run executes on another thread.
    virtual bool Cancel() = 0;

    uint32_t State() const { return state_.load(); }

private:
    friend class CTaskThreadPool;
    std::mutex lock_;  // serialises state changes
    std::atomic<uint32_t> state_{kPending};
};
