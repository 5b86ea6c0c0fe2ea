/*
 * Run pulls messages for the calling thread, offers each to the filters and dispatches what they
 * leave, with idle handlers called when the queue is empty. Another thread ends it through
 * RequestQuit, which shares quit_ and threadId_ with it as atomics.
 */
#include "uikit/Share/CHookWndProc/HookMessageLoop.h"

#include "base/SubsystemLog.h"

#include <cstdio>

namespace HOOKSPACE {

namespace {

void LogLine(const char* text, const char* function, int line)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%s %s %s:%d\n", text, function, "Share\\CHookWndProc\\CHookWndProc", line);
    base::LogText(base::Subsystem::ui, spdlog::level::debug, OV_SOURCE_LOC, std::string_view(buffer),
                  base::LogTarget::debugger);
}

}  // namespace

CMessageLoop::CMessageLoop() = default;
CMessageLoop::~CMessageLoop() = default;

BOOL CMessageLoop::FilterMessage(MSG* msg)
{
    // The first filter that returns TRUE takes the message, and DispatchOne then neither
    // translates nor dispatches it.
    for (auto it = filters_.rbegin(); it != filters_.rend(); ++it)
        if (*it && (*it)(msg)) return TRUE;
    return FALSE;
}

BOOL CMessageLoop::RunIdleHandlers(int idleCount)
{
    for (IdleHandler handler : idleHandlers_)
        if (handler) handler(idleCount);
    // The handlers' results are ignored and FALSE tells Run to stop idling, so they run once per
    // idle period, with a count of 0.
    return FALSE;
}

bool CMessageLoop::IsIdleMessage(const MSG& msg)
{
    return msg.message == WM_PAINT || msg.message == WM_NCMOUSEMOVE || msg.message == 0x0118 ||
        msg.message == WM_MOUSEMOVE;
}

int CMessageLoop::Run()
{
    threadId_ = GetCurrentThreadId();
    running_ = true;
    bool idle = true;
    int idleCount = 0;
    // A request made before the loop ran (quit_ already set) ends it at once.
    while (!quit_) {
        while (idle && !PeekMessageW(&msg_, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!RunIdleHandlers(idleCount++)) idle = false;
            if (quit_) break;
        }
        if (quit_) break;
        BOOL got = GetMessageW(&msg_, nullptr, 0, 0);
        if (got == -1) {
            LogLine("::GetMessage returned -1 (error)", "HOOKSPACE::CMessageLoop::Run", __LINE__);
            continue;
        }
        if (!got) {
            char text[96];
            std::snprintf(text, sizeof text, "CMessageLoop::Run - exiting,code = %d", static_cast<int>(msg_.wParam));
            LogLine(text, "HOOKSPACE::CMessageLoop::Run", __LINE__);
            break;
        }
        DispatchOne(&msg_);
        // Paint and mouse-move traffic does not start a new idle period; other messages do.
        if (!IsIdleMessage(msg_)) {
            idle = true;
            idleCount = 0;
        }
    }
    running_ = false;
    // Cleared so that the same object can run again.
    quit_ = false;
    return static_cast<int>(msg_.wParam);
}

BOOL CMessageLoop::IsRunning() const
{
    return running_;
}

void CMessageLoop::DispatchOne(MSG* msg)
{
    if (!FilterMessage(msg)) {
        TranslateMessage(msg);
        DispatchMessageW(msg);
    }
}

void CMessageLoop::RequestQuit()
{
    // Set before the wake-up is posted, so the woken loop sees it. If Run has not stored its
    // thread id yet, nothing is posted and the loop's first test of quit_ ends it.
    quit_ = true;
    // Wakes a loop that waits in GetMessageW; the thread message itself is
    // dispatched nowhere (null window) and only makes GetMessageW return.
    DWORD thread = threadId_;
    if (thread) PostThreadMessageW(thread, WM_NULL, 0, 0);
}

}  // namespace HOOKSPACE
