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
#include "app/MainWindowMessages.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using main_window::kMainWindowCallbackMessage;  // WPARAM a MainWindowCallback
using main_window::kRunOnMainWindowMessage;     // WPARAM a MainWindowCall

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

// The record that kRunOnMainWindowMessage carries. The sender owns it for
// the whole send, so that a window which is gone, or never handles the
// message, neither loses the copy nor makes the sender believe it ran.
struct MainWindowCall {
    std::function<void()> function;
    std::atomic<bool> ran{false};  // set by the handler once the function has run
};

// Runs `function` on the main window's thread and returns after it ran:
// sends kRunOnMainWindowMessage with a copy that the window's handler runs
// and destroys (ExecuteMainWindowCall). Returns whether it ran; false when
// the window is gone or did not handle the message. Must not be called while
// the UI thread waits for the caller.
bool RunOnMainWindow(HWND mainWindow, const std::function<void()>& function);

// The main window's handling of kRunOnMainWindowMessage: calls the function
// of the MainWindowCall at `wParam`, destroys it on the UI thread, where its
// captures were made for, and marks the call ran.
void ExecuteMainWindowCall(WPARAM wParam);

// The block of kMainWindowCallbackMessage: a message id and the function
// that takes it on the UI thread, owned by the sender as RunOnMainWindow
// owns its call.
struct MainWindowCallback {
    std::unique_ptr<char[]> messageId;
    std::function<void(std::string)> callback;
    std::atomic<bool> ran{false};  // set by the handler once the callback has run
};

// Sends kMainWindowCallbackMessage with a fresh block; the calling worker
// waits until the main window ran it. Returns whether it ran; false when the
// window is gone or did not handle the message.
bool SendToMainWindow(HWND mainWindow, const std::string& messageId, std::function<void(std::string)> callback);

// The main window's handling of kMainWindowCallbackMessage: runs the
// callback of the block at `wParam` with a copy of its id, frees what the
// block holds on the UI thread and marks it ran.
void ExecuteMainWindowCallback(WPARAM wParam);
