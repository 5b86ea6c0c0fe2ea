#pragma once
// The UI thread's message loops: the application's main loop and one nested
// loop per modal dialog.
//
// Notes:
// - Filters see each message the running loop takes before it is
//   translated and dispatched, and can swallow it. Filters belong to a loop:
//   those of an outer loop rest while a nested loop runs.
// - EXIT POINTs of Run: Quit() (checked after every message and before
//   waiting, so a quit asked while a nested loop ran takes effect as soon as
//   control is back in this loop), and WM_QUIT. A nested loop that takes
//   WM_QUIT posts it again, so every loop below ends as well.

#include <windows.h>

#include <vector>

namespace SOUI {

struct IMessageFilter {
    // TRUE swallows the message (it is neither translated nor dispatched).
    virtual BOOL FilterMessage(MSG* pMsg) = 0;

protected:
    ~IMessageFilter() = default;
};

class SMessageLoop {
public:
    SMessageLoop() = default;
    virtual ~SMessageLoop() = default;
    SMessageLoop(const SMessageLoop&) = delete;
    SMessageLoop& operator=(const SMessageLoop&) = delete;

    // Adding a filter twice keeps one entry. Filters may add or remove
    // filters (themselves too) from inside FilterMessage.
    BOOL AddMessageFilter(IMessageFilter* filter);
    BOOL RemoveMessageFilter(IMessageFilter* filter);
    bool HasMessageFilter(IMessageFilter* filter) const;

    // Runs until Quit() or WM_QUIT. Returns the code given to Quit(), or the
    // WM_QUIT exit code.
    virtual int Run();

    // Asks the loop to end once the current message is done. Safe to call
    // when the loop is not innermost or not running yet (then Run returns at
    // once).
    void Quit(int exitCode = 0);
    bool IsRunning() const { return m_bRunning; }
    bool IsQuitPending() const { return m_bQuit; }

    // Runs the filters on one message; TRUE when one swallowed it.
    virtual BOOL PreTranslateMessage(MSG* pMsg);

    // The application's main loop for the UI thread.
    static SMessageLoop* MainLoop();
    // How many loops are running on this thread (nested modal loops count).
    static int RunningDepth();

private:
    std::vector<IMessageFilter*> m_filters;
    bool m_bRunning = false;
    bool m_bQuit = false;
    int m_nExitCode = 0;
};

}  // namespace SOUI
