// The client half of the hook pipe: connects to the peer inside the process
// that owns a window, sends hook and unhook requests and hands every message
// record to the filters of its window.
#pragma once

#include "uikit/Share/CHookWndProc/HookMessageLoop.h"
#include "uikit/Share/CHookWndProc/HookTypes.h"

#include <windows.h>

#include "base/Handles.h"

#include <atomic>
#include <condition_variable>
#include <string>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

class CHookActive {
public:
    // With no peer listening the client retries every 200 ms for at most
    // `connectTimeoutMs`, so that a hook never freezes the UI thread for good.
    explicit CHookActive(DWORD connectTimeoutMs = 5000);
    virtual ~CHookActive();
    CHookActive(const CHookActive&) = delete;
    CHookActive& operator=(const CHookActive&) = delete;

    // Connects to `pipeName`, served by the process that owns `window`. A pipe
    // of that name served by any other process is refused: false at once.
    virtual bool Start(HWND window, const std::wstring& pipeName);
    // Unhooks every window, ends the connection and joins the client thread;
    // keeps the calling (UI) thread dispatching meanwhile.
    virtual void Stop();

    // Hook request: the peer's result (0 hooked), -1 when not sent.
    // Unhook request: 1 when written, 0 otherwise.
    int32_t SendRequest(const HookPipeRecord& record, HookFilter pre, HookFilter post);

    bool IsConnected() const { return connected_; }

private:
    void ClientThread(std::wstring pipeName, HWND window);
    bool Connect(const std::wstring& pipeName, HWND window);
    void ReadLoop();
    void OnRecord(const HookPipeRecord& record);
    void ReportStarted();

    std::mutex mutex_;
    std::atomic<bool> connected_{false};
    base::UniqueFileHandle pipe_;
    base::UniqueHandle stopEvent_;
    std::thread thread_;
    std::map<HWND, std::pair<HookFilter, HookFilter>> filters_;
    std::mutex loopMutex_;
    std::shared_ptr<HOOKSPACE::CMessageLoop> loop_;
    bool loopQuitRequested_ = false;
    const DWORD connectTimeoutMs_;
    base::UniqueHandle replyEvent_;  // set by a hook reply or the end of the connection
    bool replyArrived_ = false;
    std::atomic<int32_t> replyResult_{0};
    std::mutex startMutex_;
    std::condition_variable startCondition_;
    bool started_ = false;
};
