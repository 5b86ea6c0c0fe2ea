// Watches the messages of one window that its owner does not control.
//
//     CHookWndProc hook;
//     hook.Hook(window, pre, post);   // 0 hooked, -1 refused
//     ...
//     hook.UnHook();                  // or let the destructor do it
//
// A window of this process is subclassed and the filters run inside its
// window procedure, before and after the procedure it had. A window of
// another process is hooked through the peer that serves the hook pipe in
// that process; its messages reach the filters on the UI thread through
// CMgrMainThreadTask (synchronously, except WM_DESTROY, WM_CLOSE, WM_QUIT).
// When such a connection ends, the filters get (null, WM_CLOSE, 0, 0) once.
//
// Filters never change the window's result and may hook or unhook while they
// run. Call Hook, UnHook and the destructor on the UI thread.
#pragma once

#include "uikit/Share/CHookWndProc/HookActive.h"
#include "uikit/Share/CHookWndProc/HookTypes.h"
#include "app/MgrMainThreadTask.h"

#include <windows.h>

#include <cstdint>
#include <memory>

class CHookWndProc {
public:
    CHookWndProc();
    ~CHookWndProc();
    CHookWndProc(const CHookWndProc&) = delete;
    CHookWndProc& operator=(const CHookWndProc&) = delete;

    int32_t Hook(HWND window, HookFilter pre, HookFilter post);
    // -1 when the window has no owning thread; 0 for a local unhook; for a
    // remote one 1 when the request was written, 0 otherwise.
    int32_t UnHook();

    HWND HookedWindow() const { return window_; }

private:
    int32_t HookLocal(HWND window, HookFilter pre, HookFilter post);
    int32_t UnHookLocal();
    int32_t HookRemote(HWND window, HookFilter pre, HookFilter post);
    int32_t UnHookRemote();
    HookFilter RelayPreToUiThread(HookFilter pre);
    HookFilter RelayPostToUiThread(HookFilter post);
    HookFilter RelayToUiThread(HookFilter filter);

    HWND window_ = nullptr;
    std::unique_ptr<CMgrMainThreadTask> tasks_;
    std::unique_ptr<CHookActive> client_;
};
