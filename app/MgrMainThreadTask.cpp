/*
 * Owns the work items meant for the UI thread from posting until they are taken out to run or be
 * dropped. PostTask stores an item in pending_ and gives the dispatcher a raw pointer; the
 * window's message comes back with that pointer, and TakeTask trades it for ownership. lock_
 * guards pending_ and is released before an item runs or is dispatched, so an item may call back
 * into its owner.
 */
#include "app/MgrMainThreadTask.h"

#include "app/Log.h"
#include "app/MainThreadDispatcher.h"

#include <atomic>
#include <exception>

uint32_t NextMainThreadTaskId()
{
    // Owners and tasks draw from this one counter, and the first id is 1.
    static std::atomic<uint32_t> counter{0};
    return ++counter;
}

void MainThreadTaskItem::Run()
{
    // Nothing may escape: items also run inside the owner's destructor, where an exception would
    // terminate the program.
    try {
        if (function) function(message, wParam, lParam);
    } catch (const std::exception& e) {
        OV_LOG_ERROR("UI-thread item {} threw: {}", taskId, e.what());
    } catch (...) {
        OV_LOG_ERROR("UI-thread item {} threw", taskId);
    }
}

CMgrMainThreadTask::CMgrMainThreadTask() : ownerId_(NextMainThreadTaskId())
{
    // If this is the dispatcher's first use, the current thread becomes its UI thread.
    CMainThreadDispatcher::Instance()->RegisterOwner(this, true);
}

CMgrMainThreadTask::~CMgrMainThreadTask()
{
    // Unregistered first, so that messages already on their way and held
    // items are ignored from here on.
    CMainThreadDispatcher::Instance()->RegisterOwner(this, false);
    // The items run with the lock released: an item may post to this owner
    // again, and that item runs in the next round.
    for (;;) {
        std::map<uint32_t, std::unique_ptr<MainThreadTaskItem>> batch;
        {
            std::lock_guard<std::mutex> lock(lock_);
            batch.swap(pending_);
        }
        if (batch.empty()) break;
        for (auto& [id, item] : batch) item->Run();
    }
}

uint32_t CMgrMainThreadTask::PostTask(MainThreadTaskFunc function, uint32_t message, uint64_t wParam, int64_t lParam,
                                      bool sync)
{
    auto item = std::make_unique<MainThreadTaskItem>();
    item->owner = this;
    item->taskId = NextMainThreadTaskId();
    item->message = message;
    item->wParam = wParam;
    item->lParam = lParam;
    item->function = std::move(function);
    item->sync = sync;
    // Copied because the item may have run and been freed before Dispatch returns.
    const uint32_t taskId = item->taskId;
    MainThreadTaskItem* raw = item.get();
    {
        std::lock_guard<std::mutex> lock(lock_);
        // Stored before dispatching, since the handler looks for the item in pending_ and may do
        // so at once.
        pending_[taskId] = std::move(item);
    }
    CMainThreadDispatcher::Instance()->Dispatch(ownerId_, raw, sync);
    return taskId;
}

bool CMgrMainThreadTask::RemoveTask(uint32_t taskId)
{
    // Declared outside the lock, so the function and its captures are destroyed after the lock is
    // released.
    std::unique_ptr<MainThreadTaskItem> item;
    {
        std::lock_guard<std::mutex> lock(lock_);
        auto it = pending_.find(taskId);
        if (it != pending_.end()) {
            item = std::move(it->second);
            pending_.erase(it);
        }
    }
    // An id that is unknown or has already run counts as removed too.
    return true;
}

bool CMgrMainThreadTask::HasTask(uint32_t taskId)
{
    std::lock_guard<std::mutex> lock(lock_);
    return pending_.count(taskId) != 0;
}

std::unique_ptr<MainThreadTaskItem> CMgrMainThreadTask::TakeTask(const void* item)
{
    std::lock_guard<std::mutex> lock(lock_);
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        // The pointer is compared but never read, so it may refer to an item that is already
        // freed.
        if (it->second.get() == item) {
            std::unique_ptr<MainThreadTaskItem> taken = std::move(it->second);
            pending_.erase(it);
            return taken;
        }
    }
    return nullptr;
}
