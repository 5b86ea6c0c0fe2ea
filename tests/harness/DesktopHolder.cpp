// Holds the desktop of the tests' Wine server for as long as the server runs.
//
// Wine starts the desktop's process (explorer.exe /desktop) from the first
// program that needs a desktop, and that process inherits the program's
// output: ctest then waits for the end of a test's output until the desktop
// closes, which is not before every other program with windows has ended.
// Started once before the suite, detached from any test's output, this
// program makes the desktop exist, and keeps it from closing between tests.
// It prints "ready" once the desktop exists; it ends with the server.
#include <windows.h>

#include <cstdio>

int wmain()
{
    if (GetDesktopWindow() == nullptr) return 1;
    HWND window = CreateWindowExW(0, L"STATIC", L"desktop holder", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) return 2;
    std::puts("ready");
    std::fflush(stdout);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}
