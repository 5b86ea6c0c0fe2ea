// Test peer of the hook pipe. It owns two windows and prints
// "<hookable> <refusing>\n" (decimal handles) on stdout. With the argument
// "serve" it serves "\\.\pipe\<own pid>_hookpipe" for one client at a time:
// hooks of the first window are granted, any other window is refused, and
// every message the hooked window gets is forwarded before it is handled.
// Without it the peer serves nothing. It runs until it is terminated.
#include "uikit/Share/CHookWndProc/HookTypes.h"
#include "base/Handles.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace {

HANDLE g_pipe = INVALID_HANDLE_VALUE;  // a view; wmain owns the pipe
std::mutex g_writeMutex;
std::atomic<HWND> g_hookable{nullptr};
std::atomic<bool> g_hooked{false};

void Send(const HookPipeRecord& record)
{
    std::lock_guard<std::mutex> lock(g_writeMutex);
    WritePipeRecord(g_pipe, record);
}

LRESULT CALLBACK PeerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (g_hooked && window == g_hookable.load()) {
        HookPipeRecord record;
        record.type = kHookRecordMessage;
        record.hwnd = reinterpret_cast<uintptr_t>(window);
        record.message = message;
        record.wParam = wParam;
        record.lParam = lParam;
        Send(record);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool ReadRecord(HookPipeRecord& record)
{
    const base::UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED ov{};
    ov.hEvent = event.get();
    DWORD count = 0;
    BOOL ok = ReadFile(g_pipe, &record, sizeof record, &count, &ov);
    // The peer serves until the test ends it: waiting for the next record
    // without a bound is its job.
    if (!ok && GetLastError() == ERROR_IO_PENDING) ok = GetOverlappedResult(g_pipe, &ov, &count, TRUE);
    return ok && count == sizeof record;
}

void Serve()
{
    for (;;) {
        const base::UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        OVERLAPPED ov{};
        ov.hEvent = event.get();
        BOOL connected = ConnectNamedPipe(g_pipe, &ov);
        if (!connected) {
            DWORD error = GetLastError();
            if (error == ERROR_IO_PENDING) {
                DWORD ignored = 0;
                connected = GetOverlappedResult(g_pipe, &ov, &ignored, TRUE);
            } else {
                connected = error == ERROR_PIPE_CONNECTED;
            }
        }
        HookPipeRecord request;
        while (connected && ReadRecord(request)) {
            HookPipeRecord reply;
            reply.type = request.type;
            reply.hwnd = request.hwnd;
            if (request.type == kHookRecordHook) {
                bool ours = request.hwnd == reinterpret_cast<uintptr_t>(g_hookable.load());
                reply.result = ours ? 0 : -1;
                // Hooked before the reply goes: a message the client posts as
                // soon as it has the reply must be forwarded.
                if (ours) g_hooked = true;
                Send(reply);
            } else if (request.type == kHookRecordUnhook) {
                g_hooked = false;
                Send(reply);
            }
        }
        g_hooked = false;
        DisconnectNamedPipe(g_pipe);
    }
}

HWND MakeWindow()
{
    return CreateWindowExW(0, L"OvHookPeer", L"peer", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = PeerProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"OvHookPeer";
    RegisterClassW(&wc);
    HWND hookable = MakeWindow();
    HWND refusing = MakeWindow();
    g_hookable = hookable;

    // The test ends the peer, so the pipe is never closed under the server.
    base::UniqueFileHandle pipe;
    if (argc > 1 && std::wstring(argv[1]) == L"serve") {
        pipe.reset(CreateNamedPipeW(
            HookPipeName(GetCurrentProcessId()).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
            PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr));
        if (!pipe) return 2;
        g_pipe = pipe.get();
        std::thread(Serve).detach();
    }
    std::printf("%llu %llu\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hookable)),
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(refusing)));
    std::fflush(stdout);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}
