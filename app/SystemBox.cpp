/*
 * Sends a message box request to a replaceable process-wide hook, or to MessageBoxW while none is
 * set; one mutex guards the hook.
 */
#include "SystemBox.h"

#include <mutex>
#include <utility>

namespace {

std::mutex& HookLock()
{
    static std::mutex lock;
    return lock;
}

SystemBoxHook& Hook()
{
    static SystemBoxHook hook;
    return hook;
}

}  // namespace

int ShowSystemBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type)
{
    // Copied under the lock but called after its release, so a hook may call SetSystemBoxHook
    // without deadlock.
    SystemBoxHook hook;
    {
        std::lock_guard<std::mutex> guard(HookLock());
        hook = Hook();
    }
    if (hook) return hook(owner, text, caption, type);
    return ::MessageBoxW(owner, text.c_str(), caption.c_str(), type);
}

SystemBoxHook SetSystemBoxHook(SystemBoxHook hook)
{
    std::lock_guard<std::mutex> guard(HookLock());
    return std::exchange(Hook(), std::move(hook));
}
