// Work items that other threads hand to the UI thread.
//
// An owner object (one CMgrMainThreadTask per object that needs it) posts a
// function with three values; CMainThreadDispatcher (MainThreadDispatcher.h)
// delivers it to the current UI target window as message 31027, sent when
// the poster waits for it (sync) and posted otherwise:
//
//     CMgrMainThreadTask tasks_;   // member of the owner
//     tasks_.PostTask([this](uint32_t msg, uint64_t wp, int64_t lp) { return OnFilter(msg, wp, lp); },
//                     msg, wp, lp, /*sync*/ true);
//
// Each item runs exactly once: by the target window's 31027 handler, at once
// inside PostTask (a sync post on the UI thread before any window exists),
// or by its owner's destructor, which runs every item still pending. An item
// whose owner has been destroyed is never run by a message.
#pragma once

#include <windows.h>

#include "app/MainWindowMessages.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

using main_window::kMainThreadTaskMessage;  // WPARAM owner id, LPARAM the item

using MainThreadTaskFunc = std::function<int(uint32_t, uint64_t, int64_t)>;

// Owner ids and task ids both come from this counter: 1, 2, 3, ...
uint32_t NextMainThreadTaskId();

class CMgrMainThreadTask;

struct MainThreadTaskItem {
    CMgrMainThreadTask* owner = nullptr;
    uint32_t taskId = 0;
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
    MainThreadTaskFunc function;
    bool sync = false;

    // Calls the function with the three values; its result is ignored and
    // an exception ends at this call (items run inside window procedures).
    void Run();
};

class CMgrMainThreadTask {
public:
    CMgrMainThreadTask();
    // Unregisters the owner, then runs every item still pending, in task id
    // order, on the destroying thread. Items that those items post to this
    // owner run too, before the destructor returns.
    virtual ~CMgrMainThreadTask();
    CMgrMainThreadTask(const CMgrMainThreadTask&) = delete;
    CMgrMainThreadTask& operator=(const CMgrMainThreadTask&) = delete;

    // Returns the new item's task id. A sync post returns after the item ran
    // on the UI thread (or, when the window it was sent to went away with no
    // other target left to try, after it was left pending for the destructor).
    uint32_t PostTask(MainThreadTaskFunc function, uint32_t message, uint64_t wParam, int64_t lParam, bool sync);
    // Removes the item and frees it; true.
    bool RemoveTask(uint32_t taskId);

    uint32_t OwnerId() const { return ownerId_; }
    bool HasTask(uint32_t taskId);
    // Takes the pending item at this address out of the map, for running.
    // The address is compared, never followed, so a stale message is harmless.
    std::unique_ptr<MainThreadTaskItem> TakeTask(const void* item);

private:
    const uint32_t ownerId_;
    std::mutex lock_;
    std::map<uint32_t, std::unique_ptr<MainThreadTaskItem>> pending_;
};
