#pragma once
// Helpers for tests that drive windows with real messages.
#include <windows.h>

#include <functional>

namespace kit_test {

// Pumps the thread's messages until pred() holds or timeoutMs passes.
// Returns pred()'s last value. The wait wakes on every message, and at the
// latest after kPumpSliceMs, so a condition that another thread or process
// sets without posting anything is seen too.
constexpr DWORD kPumpSliceMs = 20;

inline bool PumpUntil(const std::function<bool()>& pred, DWORD timeoutMs = 5000)
{
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    while (!pred()) {
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline) return pred();
        const DWORD wait = static_cast<DWORD>(deadline - now < kPumpSliceMs ? deadline - now : kPumpSliceMs);
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT);
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) continue;
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    return true;
}

// Removes a WM_QUIT left in the queue by a test, so the next test starts clean.
inline bool DrainQuit()
{
    MSG msg;
    bool found = false;
    while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) found = true;
    return found;
}

}  // namespace kit_test
