// The process-wide dispatcher of UI-thread work items (see MgrMainThreadTask.h)
// and RunOnMainWindow.
//
// Target windows: the main window when it is created, its caption part's host
// when it initialises, the success dialog while it is open. Each
// SetTargetWindow makes its window the target; when that window goes away
// (RemoveTargetWindow from its WM_NCDESTROY, or found dead at the next
// delivery) the target returns to the window that was the target before it.
// A 31027 message is run only by a window that is, or was and still is a
// live, target; others ignore it.
//
// Items posted while there is no target are held and posted at the next
// FlushPending (every WM_INITDIALOG of a window base) once a target exists,
// owner by owner in ascending owner id, each owner's in ascending task id.
// A sync item posted from a worker while there is no target blocks the worker,
// which looks for a target every 100 ms.
//
// Window bases and the success dialog route two messages here:
//     WM_INITDIALOG            -> CMainThreadDispatcher::Instance()->FlushPending();
//     kMainThreadTaskMessage   -> CMainThreadDispatcher::Instance()->OnTaskMessage(hwnd, msg, wp, lp); return 0;
//     WM_NCDESTROY             -> CMainThreadDispatcher::Instance()->RemoveTargetWindow(hwnd);
// and the main window runs RunOnMainWindow's functions:
//     kRunOnMainWindowMessage  -> ExecuteMainWindowCall(wp); return 0;
#pragma once

#include "app/MgrMainThreadTask.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

constexpr UINT kRunOnMainWindowMessage = 0x8006;  // WPARAM a heap std::function<void()>

class CMainThreadDispatcher {
public:
    // Made on first use; the thread of that first call is the UI thread.
    static CMainThreadDispatcher* Instance();

    void SetTargetWindow(HWND window);
    void RemoveTargetWindow(HWND window);
    // Tests only: forgets every target, owner and held item, as a fresh
    // process has it; the calling thread becomes the UI thread.
    void ResetForTests();

    // The current target, or null.
    HWND TargetWindow();
    DWORD UiThreadId() const { return uiThreadId_; }

    void RegisterOwner(CMgrMainThreadTask* owner, bool add);
    CMgrMainThreadTask* FindOwner(uint32_t ownerId);
    // Delivers the item to the target window or holds it.
    void Dispatch(uint32_t ownerId, MainThreadTaskItem* item, bool sync);
    // Posts the held items once a target exists (UI thread).
    void FlushPending();
    // A window's handling of 31027 (UI thread).
    void OnTaskMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    CMainThreadDispatcher();
    HWND CurrentTargetLocked();
    bool IsTargetLocked(HWND window) const;
    void Hold(uint32_t ownerId, MainThreadTaskItem* item);
    void RunNow(uint32_t ownerId, MainThreadTaskItem* item);

    std::mutex lock_;
    DWORD uiThreadId_;
    std::vector<HWND> targets_;  // the last is the target; earlier ones are returned to
    std::map<uint32_t, std::map<uint32_t, MainThreadTaskItem*>> held_;
    std::map<uint32_t, CMgrMainThreadTask*> owners_;
};

// Runs `function` on the main window's thread and returns after it ran:
// sends kRunOnMainWindowMessage with a heap copy that the window's handler
// runs and frees (ExecuteMainWindowCall). Must not be called while the UI
// thread waits for the caller.
void RunOnMainWindow(HWND mainWindow, const std::function<void()>& function);

// The main window's handling of kRunOnMainWindowMessage: calls the function
// at `wParam`, then destroys and frees it.
void ExecuteMainWindowCall(WPARAM wParam);
