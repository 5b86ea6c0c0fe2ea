// The floor of the program's start-up, for scripts/bench-startup.sh: a bare
// Win32 window with one painted line, built like the program (static, the
// same toolchain and flags). Whatever it takes to show its line is what any
// windowed program takes under this platform.
//
//   ui_bench_startup_floor RESULT-FILE
//
// After its first paint has reached the screen it writes
//   first_paint=<seconds since 1970, UTC, with microseconds>
// into RESULT-FILE and stays until its window is closed.
#include <windows.h>

#include "base/Handles.h"

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <iterator>

namespace {

const wchar_t* g_resultFile = nullptr;
bool g_painted = false;

void WriteFirstPaint()
{
    FILETIME now = {};
    GetSystemTimePreciseAsFileTime(&now);
    const uint64_t ticks = ((uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime) - 116444736000000000ull;
    char line[64];
    const int length =
        std::snprintf(line, sizeof line, "first_paint=%llu.%06llu\n", static_cast<unsigned long long>(ticks / 10000000),
                      static_cast<unsigned long long>((ticks % 10000000) / 10));
    const base::UniqueFileHandle file(
        CreateFileW(g_resultFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    DWORD written = 0;
    WriteFile(file.get(), line, static_cast<DWORD>(length), &written, nullptr);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        static const wchar_t kLine[] = L"Osvin一键系统重装";
        TextOutW(dc, 20, 20, kLine, static_cast<int>(std::size(kLine) - 1));
        EndPaint(window, &paint);
        GdiFlush();
        if (!g_painted && IsWindowVisible(window)) {
            g_painted = true;
            WriteFirstPaint();
        }
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    if (__argc != 2) return 2;
    g_resultFile = __wargv[1];
    WNDCLASSEXW wc = {sizeof wc};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = L"OvStartupFloor";
    if (!RegisterClassExW(&wc)) return 1;
    // The main window's size and place: centred, 1020 x 670 plus its margins.
    const int width = 1040, height = 690;
    HWND window =
        CreateWindowExW(0, wc.lpszClassName, L"startup floor", WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX,
                        (GetSystemMetrics(SM_CXSCREEN) - width) / 2, (GetSystemMetrics(SM_CYSCREEN) - height) / 2,
                        width, height, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
