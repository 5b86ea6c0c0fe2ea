// Stand-in of the start-up animation program: a small topmost window with
// the state text and a progress bar, fed over the program's named pipe.
//   KrSetupLoading.exe --pipename <pipe> --pid <pid> --resoure_dir <folder>
// Connects to the pipe and writes "hello" while its window is still being
// made (the program waits for that greeting, and a window's first start
// under Wine takes longer than the rest), then splits what arrives at line
// feeds:
// "state:<text>", "progress:<n>", "exit:". Ends on "exit:" or when the
// process --pid names has ended.
// Beside its own copy: KrSetupLoading.mode.json with "hello" = "none" (never
// greet), "hello_delay_ms" (greet late), "ignore_exit" (stay after "exit:"),
// "ignore_pid" (do not watch the --pid process);
// KrSetupLoading.calls.log, JSON lines: the command line, each line read,
// the end.
#include "standins/common/StandinFiles.h"
#include "base/Handles.h"

#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <memory>
#include <string>

namespace {

constexpr UINT kMsgLine = WM_APP + 1;
constexpr wchar_t kClass[] = L"OvSetupLoadingStandin";

std::wstring g_calls;
std::wstring g_state = L"";
int g_progress = 0;
bool g_ignoreExit = false;

void Record(const nlohmann::json& entry)
{
    standin::AppendLine(g_calls, entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::wstring Switch(int argc, wchar_t** argv, const wchar_t* name)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::wstring(argv[i]) == name) return argv[i + 1];
    return {};
}

struct Reader {
    std::wstring pipeName;
    // Set once `window` is there to take the lines.
    base::UniqueHandle windowReady{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    HWND window = nullptr;
    int helloDelayMs = 0;
    bool hello = true;
};

DWORD WINAPI ReadPipe(void* param)
{
    const Reader* reader = static_cast<Reader*>(param);
    base::UniqueFileHandle pipeOwner;
    for (int attempt = 0; attempt < 100 && !pipeOwner; ++attempt) {
        pipeOwner.reset(::CreateFileW(reader->pipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      0, nullptr));
        if (!pipeOwner) ::WaitNamedPipeW(reader->pipeName.c_str(), 50);
    }
    const HANDLE pipe = pipeOwner.get();
    if (!pipeOwner) {
        Record({{"event", "no_pipe"}, {"error", ::GetLastError()}});
        return 0;
    }
    Record({{"event", "connected"}});
    if (reader->hello) {
        if (reader->helloDelayMs > 0) ::Sleep(static_cast<DWORD>(reader->helloDelayMs));
        DWORD written = 0;
        ::WriteFile(pipe, "hello", 5, &written, nullptr);
        Record({{"event", "hello"}});
    }
    ::WaitForSingleObject(reader->windowReady.get(), INFINITE);
    std::string pending;
    char chunk[1024];
    DWORD got = 0;
    while (::ReadFile(pipe, chunk, sizeof chunk, &got, nullptr) && got > 0) {
        pending.append(chunk, got);
        size_t eol;
        while ((eol = pending.find('\n')) != std::string::npos) {
            auto* line = new std::string(pending.substr(0, eol));
            pending.erase(0, eol + 1);
            Record({{"line", *line}});
            if (!::PostMessageW(reader->window, kMsgLine, 0, reinterpret_cast<LPARAM>(line))) delete line;
        }
    }
    Record({{"event", "pipe_closed"}});
    return 0;
}

void OnLine(HWND window, const std::string& line)
{
    if (line.rfind("state:", 0) == 0) {
        g_state = standin::FromUtf8(line.substr(6));
    } else if (line.rfind("progress:", 0) == 0) {
        g_progress = std::atoi(line.c_str() + 9);
        if (g_progress < 0) g_progress = 0;
        if (g_progress > 100) g_progress = 100;
    } else if (line == "exit:") {
        if (!g_ignoreExit) ::DestroyWindow(window);
        return;
    }
    ::InvalidateRect(window, nullptr, TRUE);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kMsgLine: {
        std::unique_ptr<std::string> line(reinterpret_cast<std::string*>(lParam));
        OnLine(window, *line);
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = ::BeginPaint(window, &paint);
        RECT client;
        ::GetClientRect(window, &client);
        ::FillRect(dc, &client, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
        RECT text = {16, 16, client.right - 16, 48};
        {
            const base::UniqueFont font(
                ::CreateFontW(-18, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Microsoft YaHei"));
            HGDIOBJ old = ::SelectObject(dc, font.get());
            ::SetBkMode(dc, TRANSPARENT);
            ::DrawTextW(dc, g_state.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
            ::SelectObject(dc, old);
        }
        RECT bar = {16, 60, client.right - 16, 76};
        ::FrameRect(dc, &bar, static_cast<HBRUSH>(::GetStockObject(GRAY_BRUSH)));
        RECT done = bar;
        done.right = bar.left + (bar.right - bar.left) * g_progress / 100;
        const base::UniqueBrush fill(::CreateSolidBrush(RGB(30, 144, 255)));
        ::FillRect(dc, &done, fill.get());
        ::EndPaint(window, &paint);
        return 0;
    }
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring stem = standin::OwnPathStem();
    g_calls = stem + L".calls.log";
    Record({{"cmd", standin::ToUtf8(::GetCommandLineW())}});
    const nlohmann::json mode = standin::ReadJsonFile(stem + L".mode.json");
    g_ignoreExit = mode.value("ignore_exit", false);

    Reader reader;
    reader.pipeName = Switch(argc, argv, L"--pipename");
    reader.hello = mode.value("hello", std::string("send")) != "none";
    reader.helloDelayMs = mode.value("hello_delay_ms", 0);
    const DWORD pid = static_cast<DWORD>(std::wcstoul(Switch(argc, argv, L"--pid").c_str(), nullptr, 10));
    HANDLE parent = pid && !mode.value("ignore_pid", false) ? ::OpenProcess(SYNCHRONIZE, FALSE, pid) : nullptr;
    const base::UniqueHandle thread(
        reader.pipeName.empty() ? nullptr : ::CreateThread(nullptr, 0, ReadPipe, &reader, 0, nullptr));

    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClass;
    ::RegisterClassExW(&wc);
    const int width = 320, height = 100;
    HWND window =
        ::CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kClass, L"KrSetupLoading", WS_POPUP | WS_BORDER,
                          (::GetSystemMetrics(SM_CXSCREEN) - width) / 2, (::GetSystemMetrics(SM_CYSCREEN) - height) / 2,
                          width, height, nullptr, nullptr, wc.hInstance, nullptr);
    ::ShowWindow(window, SW_SHOWNOACTIVATE);
    reader.window = window;
    ::SetEvent(reader.windowReady.get());

    const char* why = "exit_line";
    for (bool running = true; running;) {
        const DWORD count = parent ? 1 : 0;
        const DWORD wait = ::MsgWaitForMultipleObjects(count, &parent, FALSE, INFINITE, QS_ALLINPUT);
        if (parent && wait == WAIT_OBJECT_0) {
            why = "parent_ended";
            break;
        }
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                running = false;
                break;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    Record({{"end", why}});
    // The reader may still block on the pipe; the process ends around it.
    ::ExitProcess(0);
}
