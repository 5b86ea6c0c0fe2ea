// The private message loop that CHookActive::Stop runs on the UI thread while
// the pipe client finishes its synchronous hand-offs.
#pragma once

#include <windows.h>

#include <atomic>
#include <vector>

namespace HOOKSPACE {

class CMessageLoop {
public:
    using MessageFilter = BOOL (*)(MSG*);
    using IdleHandler = BOOL (*)(int);

    CMessageLoop();
    virtual ~CMessageLoop();
    CMessageLoop(const CMessageLoop&) = delete;
    CMessageLoop& operator=(const CMessageLoop&) = delete;

    // Offers the message to the filters, last registered first.
    virtual BOOL FilterMessage(MSG* msg);
    virtual BOOL RunIdleHandlers(int idleCount);
    // Returns the wParam of the last message retrieved.
    virtual int Run();
    virtual BOOL IsRunning() const;
    virtual void DispatchOne(MSG* msg);
    // Any thread. A request made before Run starts ends Run at once.
    virtual void RequestQuit();

private:
    static bool IsIdleMessage(const MSG& msg);

    std::vector<MessageFilter> filters_;
    std::vector<IdleHandler> idleHandlers_;
    MSG msg_{};
    std::atomic<bool> running_{false};
    std::atomic<bool> quit_{false};
    std::atomic<DWORD> threadId_{0};
};

}  // namespace HOOKSPACE
