// Starts the program as a user would and watches it from outside:
//   ui_real_program_run.exe <program.exe> <ready file> <done file>
// Waits for the main window (class and title), prints the time from the
// process start to the shown window, closes the welcome reminder, writes
// the ready file, waits for the done file (the screenshot), closes the main
// window and reports the program's exit code. Every wait is bounded.
#include <windows.h>

#include <cstdio>
#include <string>

#include "base/Handles.h"

namespace {

constexpr wchar_t kClass[] = L"MainClsOVSysRefit";
constexpr wchar_t kTitle[] = L"Osvin一键系统重装(联运版)";

struct Search {
    DWORD processId;
    const wchar_t* title;
    HWND found;
};

BOOL CALLBACK FindProcessWindow(HWND hwnd, LPARAM param)
{
    auto* search = reinterpret_cast<Search*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    wchar_t text[128] = {};
    GetWindowTextW(hwnd, text, 128);
    if (pid == search->processId && IsWindowVisible(hwnd) && std::wstring(text) == search->title) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND WindowOf(DWORD pid, const wchar_t* title)
{
    Search search{pid, title, nullptr};
    EnumWindows(&FindProcessWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool FileExists(const wchar_t* path)
{
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4) return 2;
    std::wstring folder = argv[1];
    folder.resize(folder.find_last_of(L"\\/"));
    std::wstring commandLine = L"\"" + std::wstring(argv[1]) + L"\"";
    STARTUPINFOW si = {sizeof(si)};
    PROCESS_INFORMATION pi = {};
    const ULONGLONG started = GetTickCount64();
    if (!CreateProcessW(argv[1], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi)) {
        std::printf("the program did not start: %lu\n", GetLastError());
        return 1;
    }
    const base::UniqueHandle process(pi.hProcess), thread(pi.hThread);
    HWND main = nullptr;
    while (GetTickCount64() - started < 30000) {
        HWND hwnd = FindWindowW(kClass, kTitle);
        if (hwnd && IsWindowVisible(hwnd)) {
            main = hwnd;
            break;
        }
        if (WaitForSingleObject(pi.hProcess, 10) == WAIT_OBJECT_0) break;
    }
    if (!main) {
        std::printf("no main window within 30 s\n");
        TerminateProcess(pi.hProcess, 1);
        return 1;
    }
    std::printf("start-up to the shown main window: %llu ms\n", GetTickCount64() - started);
    std::fflush(stdout);

    // The welcome reminder comes with the start-up timer, once the download
    // engine has started; however long a busy machine takes for that, the
    // screenshot must not catch it on its way, so it is waited for and gone
    // before the ready file is written. The bounds are for a hang only.
    const ULONGLONG welcomeWait = GetTickCount64();
    bool welcomed = false;
    while (GetTickCount64() - welcomeWait < 60000) {
        if (HWND welcome = WindowOf(pi.dwProcessId, L"提醒")) {
            PostMessageW(welcome, WM_CLOSE, 0, 0);
            std::printf("welcome reminder closed\n");
            welcomed = true;
            break;
        }
        if (WaitForSingleObject(pi.hProcess, 50) == WAIT_OBJECT_0) break;
    }
    const ULONGLONG gone = GetTickCount64();
    while (welcomed && WindowOf(pi.dwProcessId, L"提醒") && GetTickCount64() - gone < 30000) Sleep(50);
    if (!welcomed || WindowOf(pi.dwProcessId, L"提醒")) {
        std::printf(welcomed ? "the welcome reminder did not close within 30 s\n"
                             : "no welcome reminder within 60 s of the main window\n");
        TerminateProcess(pi.hProcess, 1);
        return 1;
    }

    {
        // The empty file tells the script to take its screenshot.
        const base::UniqueFileHandle ready(CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    }
    const ULONGLONG shot = GetTickCount64();
    while (!FileExists(argv[3]) && GetTickCount64() - shot < 60000) Sleep(50);

    PostMessageW(main, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) {
        std::printf("the program did not end within 20 s of WM_CLOSE\n");
        TerminateProcess(pi.hProcess, 1);
        return 1;
    }
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    std::printf("exit code %lu\n", code);
    return code == 0 ? 0 : 1;
}
