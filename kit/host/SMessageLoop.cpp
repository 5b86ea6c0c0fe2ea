#include "kit/host/SMessageLoop.h"

#include "kit/host/ModalDialogHook.h"

#include <algorithm>

namespace SOUI {

namespace {
thread_local int t_runningLoops = 0;
}

BOOL SMessageLoop::AddMessageFilter(IMessageFilter* filter)
{
    if (!filter) return FALSE;
    if (HasMessageFilter(filter)) return TRUE;
    m_filters.push_back(filter);
    return TRUE;
}

BOOL SMessageLoop::RemoveMessageFilter(IMessageFilter* filter)
{
    auto it = std::find(m_filters.begin(), m_filters.end(), filter);
    if (it == m_filters.end()) return FALSE;
    m_filters.erase(it);
    return TRUE;
}

bool SMessageLoop::HasMessageFilter(IMessageFilter* filter) const
{
    return std::find(m_filters.begin(), m_filters.end(), filter) != m_filters.end();
}

BOOL SMessageLoop::PreTranslateMessage(MSG* pMsg)
{
    // A filter may remove others (and they may be freed right after), so walk
    // a copy and skip whatever left the live list meanwhile.
    const std::vector<IMessageFilter*> snapshot = m_filters;
    for (IMessageFilter* f : snapshot) {
        if (!HasMessageFilter(f)) continue;
        if (f->FilterMessage(pMsg)) return TRUE;
    }
    return FALSE;
}

void SMessageLoop::Quit(int exitCode)
{
    if (m_bQuit) return;
    m_bQuit = true;
    m_nExitCode = exitCode;
    // Wake the thread if it waits in GetMessage; whichever loop takes this
    // empty message ignores it, and the quitting loop sees its flag next.
    ::PostThreadMessageW(::GetCurrentThreadId(), WM_NULL, 0, 0);
}

int SMessageLoop::Run()
{
    if (m_bQuit) {
        m_bQuit = false;
        return m_nExitCode;
    }
    m_bRunning = true;
    ++t_runningLoops;
    MSG msg{};
    for (;;) {
        if (m_bQuit) break;
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got == -1) break;
        if (got == 0) {
            m_nExitCode = static_cast<int>(msg.wParam);
            // Loops below this one must end too.
            if (t_runningLoops > 1) ::PostQuitMessage(m_nExitCode);
            break;
        }
        if (!PreTranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        // A test observer of modal dialogs, when one watches (nothing otherwise).
        PollModalDialogObserver();
    }
    --t_runningLoops;
    m_bRunning = false;
    m_bQuit = false;
    return m_nExitCode;
}

SMessageLoop* SMessageLoop::MainLoop()
{
    static SMessageLoop loop;
    return &loop;
}

int SMessageLoop::RunningDepth()
{
    return t_runningLoops;
}

}  // namespace SOUI
