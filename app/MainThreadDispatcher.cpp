#include "app/MainThreadDispatcher.h"

#include "app/Log.h"
#include "base/SubsystemLog.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

constexpr DWORD kNoWindowPollMs = 100;

WPARAM OwnerParam(uint32_t ownerId)
{
    return static_cast<WPARAM>(static_cast<intptr_t>(static_cast<int32_t>(ownerId)));
}

}  // namespace

CMainThreadDispatcher* CMainThreadDispatcher::Instance()
{
    static CMainThreadDispatcher instance;
    return &instance;
}

CMainThreadDispatcher::CMainThreadDispatcher() : uiThreadId_(GetCurrentThreadId())
{
}

void CMainThreadDispatcher::ResetForTests()
{
    std::lock_guard<std::mutex> lock(lock_);
    uiThreadId_ = GetCurrentThreadId();
    targets_.clear();
    held_.clear();
    owners_.clear();
}

void CMainThreadDispatcher::SetTargetWindow(HWND window)
{
    if (!window) return;
    std::lock_guard<std::mutex> lock(lock_);
    targets_.erase(std::remove(targets_.begin(), targets_.end(), window), targets_.end());
    targets_.push_back(window);
}

void CMainThreadDispatcher::RemoveTargetWindow(HWND window)
{
    std::lock_guard<std::mutex> lock(lock_);
    targets_.erase(std::remove(targets_.begin(), targets_.end(), window), targets_.end());
}

HWND CMainThreadDispatcher::TargetWindow()
{
    std::lock_guard<std::mutex> lock(lock_);
    return CurrentTargetLocked();
}

HWND CMainThreadDispatcher::CurrentTargetLocked()
{
    // A target that was destroyed without telling us gives way to the one before it.
    while (!targets_.empty() && !IsWindow(targets_.back())) targets_.pop_back();
    return targets_.empty() ? nullptr : targets_.back();
}

bool CMainThreadDispatcher::IsTargetLocked(HWND window) const
{
    return std::find(targets_.begin(), targets_.end(), window) != targets_.end();
}

void CMainThreadDispatcher::RegisterOwner(CMgrMainThreadTask* owner, bool add)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (add) {
        owners_[owner->OwnerId()] = owner;
    } else {
        owners_.erase(owner->OwnerId());
        // Its items are freed by its destructor; no pointer to them may stay.
        held_.erase(owner->OwnerId());
    }
}

CMgrMainThreadTask* CMainThreadDispatcher::FindOwner(uint32_t ownerId)
{
    std::lock_guard<std::mutex> lock(lock_);
    auto it = owners_.find(ownerId);
    return it == owners_.end() ? nullptr : it->second;
}

void CMainThreadDispatcher::Hold(uint32_t ownerId, MainThreadTaskItem* item)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (owners_.count(ownerId)) held_[ownerId][item->taskId] = item;
}

void CMainThreadDispatcher::RunNow(uint32_t ownerId, MainThreadTaskItem* item)
{
    // An owner that is being destroyed runs the item itself.
    CMgrMainThreadTask* owner = FindOwner(ownerId);
    if (!owner) return;
    if (std::unique_ptr<MainThreadTaskItem> taken = owner->TakeTask(item)) taken->Run();
}

void CMainThreadDispatcher::Dispatch(uint32_t ownerId, MainThreadTaskItem* item, bool sync)
{
    const uint32_t taskId = item->taskId;
    for (;;) {
        HWND target = TargetWindow();
        if (target && !sync) {
            if (PostMessageW(target, kMainThreadTaskMessage, OwnerParam(ownerId), reinterpret_cast<LPARAM>(item)))
                return;
            if (!IsWindow(target)) {
                RemoveTargetWindow(target);
                continue;
            }
            // A full message queue: keep it for the next FlushPending.
            OV_LOG_LAST_ERROR(app, warn, "PostMessageW", "UI-thread target window");
            OV_LOG_WARN("UI-thread item {} not posted (error {}); held", taskId, GetLastError());
            Hold(ownerId, item);
            return;
        }
        if (target) {
            SendMessageW(target, kMainThreadTaskMessage, OwnerParam(ownerId), reinterpret_cast<LPARAM>(item));
            CMgrMainThreadTask* owner = FindOwner(ownerId);
            if (!owner || !owner->HasTask(taskId)) return;  // it ran (or its owner is being destroyed and runs it)
            bool stillTarget;
            {
                std::lock_guard<std::mutex> lock(lock_);
                stillTarget = IsWindow(target) && IsTargetLocked(target);
            }
            if (stillTarget) return;  // the window does not run items; it stays pending for its owner
            RemoveTargetWindow(target);
            continue;  // the window went away under the message: the earlier target gets it
        }
        if (!sync) {
            Hold(ownerId, item);
            return;
        }
        if (GetCurrentThreadId() == uiThreadId_) {
            RunNow(ownerId, item);
            return;
        }
        Sleep(kNoWindowPollMs);
    }
}

void CMainThreadDispatcher::FlushPending()
{
    std::map<uint32_t, std::map<uint32_t, MainThreadTaskItem*>> held;
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (!CurrentTargetLocked()) return;
        held.swap(held_);
    }
    for (auto& [ownerId, items] : held) {
        for (auto& [taskId, item] : items) {
            // An owner destroyed meanwhile has already run and freed its items.
            if (!FindOwner(ownerId)) break;
            Dispatch(ownerId, item, item->sync);
        }
    }
}

void CMainThreadDispatcher::OnTaskMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != kMainThreadTaskMessage) return;
    {
        std::lock_guard<std::mutex> lock(lock_);
        CurrentTargetLocked();
        if (!IsTargetLocked(window)) return;
    }
    CMgrMainThreadTask* owner = FindOwner(static_cast<uint32_t>(wParam));
    if (!owner) return;
    if (std::unique_ptr<MainThreadTaskItem> item = owner->TakeTask(reinterpret_cast<const void*>(lParam))) item->Run();
}

namespace {

// Sends `message` with the record at `record` to `window` and answers the
// record's ran flag, which the window's handler sets: SendMessageW answers 0
// both for a handler that ran and for a window that is gone, so its result
// alone cannot tell. The caller keeps the record until this returns.
bool SendOwnedCall(HWND window, UINT message, void* record, const std::atomic<bool>& ran)
{
    if (!IsWindow(window)) return false;
    SendMessageW(window, message, reinterpret_cast<WPARAM>(record), 0);
    return ran.load();
}

}  // namespace

bool RunOnMainWindow(HWND mainWindow, const std::function<void()>& function)
{
    auto call = std::make_unique<MainWindowCall>();
    call->function = function;
    return SendOwnedCall(mainWindow, kRunOnMainWindowMessage, call.get(), call->ran);
}

bool SendToMainWindow(HWND mainWindow, const std::string& messageId, std::function<void(std::string)> callback)
{
    auto block = std::make_unique<MainWindowCallback>();
    block->messageId = std::make_unique<char[]>(messageId.size() + 1);
    memcpy(block->messageId.get(), messageId.c_str(), messageId.size() + 1);
    block->callback = std::move(callback);
    return SendOwnedCall(mainWindow, kMainWindowCallbackMessage, block.get(), block->ran);
}

void ExecuteMainWindowCallback(WPARAM wParam)
{
    auto* block = reinterpret_cast<MainWindowCallback*>(wParam);
    // An empty callback is the sender's fault and throws here, as it did
    // when the window freed the block.
    block->callback(std::string(block->messageId.get()));
    block->callback = nullptr;
    block->messageId.reset();
    block->ran = true;
}

void ExecuteMainWindowCall(WPARAM wParam)
{
    auto* call = reinterpret_cast<MainWindowCall*>(wParam);
    if (!call) return;
    try {
        call->function();
    } catch (const std::exception& e) {
        OV_LOG_ERROR("main-window call threw: {}", e.what());
    } catch (...) {
        OV_LOG_ERROR("main-window call threw");
    }
    call->function = nullptr;
    call->ran = true;
}
