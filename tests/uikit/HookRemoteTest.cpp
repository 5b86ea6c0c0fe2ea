// The hook on windows of another process, against the test peer that serves
// the hook pipe there (HookPeer.cpp). Filter calls reach this test's thread,
// the UI thread, through the UI-thread target window.
#include "uikit/Share/CHookWndProc/CHookWndProc.h"
#include "uikit/Share/CHookWndProc/HookActive.h"
#include "app/MainThreadDispatcher.h"

#include <gtest/gtest.h>

#include "tests/kit/host/HostTestUtil.h"
#include "base/Handles.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

LRESULT CALLBACK TargetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kMainThreadTaskMessage) {
        CMainThreadDispatcher::Instance()->OnTaskMessage(window, message, wParam, lParam);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

std::wstring PeerPath()
{
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, n);
    path.erase(path.find_last_of(L"\\/") + 1);
    return path + L"uikit_hook_peer.exe";
}

struct Call {
    HWND window;
    uint32_t message;
    uint64_t wParam;
    int64_t lParam;
    bool onUiThread;
    bool sent;  // delivered by a message sent from the client thread
};

class RemoteHookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CMainThreadDispatcher::Instance()->ResetForTests();  // this thread is the UI thread
        WNDCLASSW wc{};
        wc.lpfnWndProc = TargetProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"OvHookRemoteTarget";
        RegisterClassW(&wc);
        target_ = CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance,
                                  nullptr);
        ASSERT_NE(target_, nullptr);
        CMainThreadDispatcher::Instance()->SetTargetWindow(target_);
        uiThread_ = GetCurrentThreadId();
    }
    void TearDown() override
    {
        if (peer_) {
            TerminateProcess(peer_.get(), 0);
            WaitForSingleObject(peer_.get(), 5000);
        }
        CMainThreadDispatcher::Instance()->RemoveTargetWindow(target_);
        DestroyWindow(target_);
    }

    // Starts the peer and reads the handles of its two windows.
    void StartPeer(bool serve)
    {
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        base::UniqueHandle readEnd;
        base::UniqueHandle writeEnd;
        ASSERT_TRUE(CreatePipe(readEnd.put(), writeEnd.put(), &sa, 0));
        SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = writeEnd.get();
        si.hStdError = writeEnd.get();
        std::wstring line = L"\"" + PeerPath() + L"\"" + (serve ? L" serve" : L"");
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(
            CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
            << "error " << GetLastError();
        peer_.reset(pi.hProcess);
        const base::UniqueHandle thread(pi.hThread);
        writeEnd.reset();  // the peer's copy is the only writer now
        // The peer's start, which a busy machine can stretch to seconds.
        std::string text = ReadLine(readEnd.get(), 60000);
        unsigned long long a = 0;
        unsigned long long b = 0;
        ASSERT_EQ(std::sscanf(text.c_str(), "%llu %llu", &a, &b), 2) << text;
        hookable_ = reinterpret_cast<HWND>(static_cast<uintptr_t>(a));
        refusing_ = reinterpret_cast<HWND>(static_cast<uintptr_t>(b));
    }

    // The peer's first line, or what came of it within the bound.
    static std::string ReadLine(HANDLE readEnd, DWORD timeoutMs)
    {
        std::string text;
        const ULONGLONG deadline = GetTickCount64() + timeoutMs;
        while (GetTickCount64() < deadline) {
            DWORD available = 0;
            if (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr)) break;  // the peer ended
            if (available == 0) {
                Sleep(10);
                continue;
            }
            char c = 0;
            DWORD got = 0;
            if (!ReadFile(readEnd, &c, 1, &got, nullptr) || got != 1 || c == '\n') break;
            text += c;
        }
        return text;
    }

    HookFilter Recorder(std::vector<Call>& calls)
    {
        return [this, &calls](HWND window, uint32_t message, uint64_t wParam, int64_t lParam) -> int64_t {
            if (window == nullptr || (message >= WM_APP && message < WM_APP + 100) || message == WM_CLOSE ||
                message == WM_DESTROY || message == WM_NCDESTROY)
                calls.push_back(
                    {window, message, wParam, lParam, GetCurrentThreadId() == uiThread_, InSendMessage() != FALSE});
            return 1;
        };
    }

    // Runs this thread's messages until `done` holds (or 10 s pass). Some
    // conditions come from the peer's process and post nothing here.
    static bool PumpUntil(const std::function<bool()>& done) { return kit_test::PumpUntil(done, 10000); }

    static size_t Count(const std::vector<Call>& calls, uint32_t message)
    {
        size_t n = 0;
        for (const Call& call : calls) n += call.message == message;
        return n;
    }

    HWND target_ = nullptr;
    DWORD uiThread_ = 0;
    base::UniqueHandle peer_;  // the peer's process
    HWND hookable_ = nullptr;
    HWND refusing_ = nullptr;
    std::vector<Call> pre_;
    std::vector<Call> post_;
};

TEST_F(RemoteHookTest, MessagesOfThePeersWindowReachBothFiltersOnTheUiThreadInOrder)
{
    StartPeer(true);
    CHookWndProc hook;
    ASSERT_EQ(hook.Hook(hookable_, Recorder(pre_), Recorder(post_)), 0);
    EXPECT_EQ(hook.HookedWindow(), hookable_);
    ASSERT_TRUE(PostMessageW(hookable_, WM_APP + 1, 7, -3));
    ASSERT_TRUE(PostMessageW(hookable_, WM_APP + 2, 0xFFFFFFFF00000001ull, 5));
    ASSERT_TRUE(PumpUntil([&] { return post_.size() >= 2; }));
    ASSERT_EQ(pre_.size(), 2u);
    for (const std::vector<Call>* calls : {&pre_, &post_}) {
        const Call& first = (*calls)[0];
        EXPECT_EQ(first.window, hookable_);
        EXPECT_EQ(first.message, WM_APP + 1u);
        EXPECT_EQ(first.wParam, 7u);
        EXPECT_EQ(first.lParam, -3);
        EXPECT_EQ((*calls)[1].message, WM_APP + 2u);
        EXPECT_EQ((*calls)[1].wParam, 0xFFFFFFFF00000001ull);
        for (const Call& call : *calls) {
            EXPECT_TRUE(call.onUiThread);
            EXPECT_TRUE(call.sent);  // the client waited for the UI thread
        }
    }

    // The peer's window closes: the closing messages are posted, not sent.
    pre_.clear();
    post_.clear();
    ASSERT_TRUE(PostMessageW(hookable_, WM_CLOSE, 0, 0));
    ASSERT_TRUE(PumpUntil([&] {
        return Count(post_, WM_CLOSE) == 1 && Count(post_, WM_DESTROY) == 1 && Count(post_, WM_NCDESTROY) == 1 &&
            !IsWindow(hookable_);
    }));
    for (const Call& call : post_) {
        EXPECT_TRUE(call.onUiThread);
        EXPECT_EQ(call.sent, call.message == WM_NCDESTROY) << call.message;
    }
    EXPECT_EQ(hook.UnHook(), -1);  // the window is gone
}

TEST_F(RemoteHookTest, UnhookIsWrittenWithoutWaitingAndStopsTheMessages)
{
    StartPeer(true);
    CHookWndProc hook;
    ASSERT_EQ(hook.Hook(hookable_, Recorder(pre_), Recorder(post_)), 0);
    EXPECT_EQ(hook.UnHook(), 1);
    EXPECT_EQ(hook.HookedWindow(), hookable_);
    // The unhook notice comes later and is absorbed, never taken for the
    // reply to the next hook request.
    ASSERT_EQ(hook.Hook(hookable_, Recorder(pre_), Recorder(post_)), 0);
    ASSERT_TRUE(PostMessageW(hookable_, WM_APP + 2, 2, 0));
    ASSERT_TRUE(PumpUntil([&] { return Count(post_, WM_APP + 2) == 1; }));
}

TEST_F(RemoteHookTest, RefusedHookReplyFailsTheHookAndKeepsTheConnection)
{
    StartPeer(true);
    CHookWndProc hook;
    EXPECT_EQ(hook.Hook(refusing_, Recorder(pre_), Recorder(post_)), -1);
    EXPECT_EQ(hook.HookedWindow(), nullptr);
    ASSERT_EQ(hook.Hook(hookable_, Recorder(pre_), Recorder(post_)), 0);
    ASSERT_TRUE(PostMessageW(hookable_, WM_APP + 3, 3, 0));
    ASSERT_TRUE(PumpUntil([&] { return Count(post_, WM_APP + 3) == 1; }));
}

TEST_F(RemoteHookTest, PeerGoneEndsTheConnectionWithOneClosingNotice)
{
    StartPeer(true);
    {
        CHookWndProc hook;
        ASSERT_EQ(hook.Hook(hookable_, Recorder(pre_), Recorder(post_)), 0);
        ASSERT_TRUE(TerminateProcess(peer_.get(), 0));
        WaitForSingleObject(peer_.get(), 5000);
        ASSERT_TRUE(PumpUntil([&] { return Count(post_, WM_CLOSE) >= 1; }));
        for (const std::vector<Call>* calls : {&pre_, &post_}) {
            ASSERT_EQ(calls->size(), 1u);
            EXPECT_EQ((*calls)[0].window, nullptr);
            EXPECT_EQ((*calls)[0].message, static_cast<uint32_t>(WM_CLOSE));
            EXPECT_EQ((*calls)[0].wParam, 0u);
            EXPECT_TRUE((*calls)[0].onUiThread);
        }
    }
    EXPECT_EQ(Count(pre_, WM_CLOSE) + Count(post_, WM_CLOSE), 2u);  // the destructor adds none
}

// A pipe of the window owner's name served by another process (here this
// one) is not the peer: the client hangs up before it writes anything.
TEST_F(RemoteHookTest, PipeServedByAnotherProcessThanTheWindowsOwnerIsNotUsed)
{
    StartPeer(false);
    DWORD peerProcess = 0;
    ASSERT_NE(GetWindowThreadProcessId(hookable_, &peerProcess), 0u);
    base::UniqueFileHandle impostor(CreateNamedPipeW(
        HookPipeName(peerProcess).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr));
    ASSERT_TRUE(impostor);
    // The server thread keeps what it shares in a block of its own, so that
    // the test can leave it behind if it ever outlasts its bound.
    struct Server {
        base::UniqueFileHandle pipe;
        base::UniqueHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
        bool clientConnected = false;
        bool hungUp = false;
        DWORD bytesReceived = 0;
    };
    auto server = std::make_shared<Server>();
    server->pipe = std::move(impostor);
    std::thread serverThread([server] {
        const base::UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        OVERLAPPED ov{};
        ov.hEvent = event.get();
        BOOL ok = ConnectNamedPipe(server->pipe.get(), &ov);
        DWORD error = ok ? 0 : GetLastError();
        DWORD ignored = 0;
        if (error == ERROR_IO_PENDING)
            ok = WaitForSingleObject(event.get(), 10000) == WAIT_OBJECT_0 &&
                GetOverlappedResult(server->pipe.get(), &ov, &ignored, FALSE);
        else if (error == ERROR_PIPE_CONNECTED)
            ok = TRUE;
        else if (error == ERROR_NO_DATA)  // the client came and hung up before the thread got here
            server->clientConnected = server->hungUp = true;
        if (!ok && error == ERROR_IO_PENDING) {
            CancelIoEx(server->pipe.get(), &ov);
            WaitForSingleObject(event.get(), 5000);
        }
        if (ok) server->clientConnected = true;
        // Watches the pipe until the client hangs up or writes: a read left
        // pending on the far end's close does not end under Wine every time.
        const ULONGLONG deadline = GetTickCount64() + 10000;
        while (ok && GetTickCount64() < deadline) {
            DWORD available = 0;
            if (!PeekNamedPipe(server->pipe.get(), nullptr, 0, nullptr, &available, nullptr)) {
                server->hungUp = true;
                break;
            }
            if (available > 0) {
                server->bytesReceived = available;
                break;
            }
            Sleep(10);
        }
        SetEvent(server->done.get());
    });
    {
        CHookWndProc hook;
        EXPECT_EQ(hook.Hook(hookable_, Recorder(pre_), Recorder(post_)), -1);
        EXPECT_EQ(hook.HookedWindow(), nullptr);
    }
    if (WaitForSingleObject(server->done.get(), 30000) == WAIT_OBJECT_0) {
        serverThread.join();
    } else {
        ADD_FAILURE() << "the pipe server did not end within its bound";
        serverThread.detach();
    }
    EXPECT_TRUE(server->clientConnected);
    EXPECT_TRUE(server->hungUp);
    EXPECT_EQ(server->bytesReceived, 0u);
    EXPECT_TRUE(pre_.empty());
}

TEST_F(RemoteHookTest, NoPeerListeningGivesUpAfterTheConnectBound)
{
    StartPeer(false);
    DWORD peerProcess = 0;
    GetWindowThreadProcessId(hookable_, &peerProcess);
    CHookActive client(300);
    EXPECT_FALSE(client.Start(hookable_, HookPipeName(peerProcess)));
    EXPECT_FALSE(client.IsConnected());
    HookPipeRecord record;
    record.hwnd = reinterpret_cast<uintptr_t>(hookable_);
    EXPECT_EQ(client.SendRequest(record, {}, {}), -1);
    client.Stop();  // never connected: no loop, returns at once
}

}  // namespace
