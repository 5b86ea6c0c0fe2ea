// A console user that is the test process's own user (Wine has no console
// session token): `lineToRun` is told each command line that the program
// starts as the console user and gives the line that is started in its
// place (the line itself to run what the program meant).
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "app/ProcessUtil.h"

namespace ov_test {

inline ConsoleUserApi ThisUserAsConsoleUser(std::function<std::wstring(wchar_t* line)> lineToRun)
{
    ConsoleUserApi console;
    console.activeConsoleSessionId = [] { return DWORD{1}; };
    console.queryUserToken = [](ULONG, HANDLE* token) {
        return OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, token);
    };
    console.createEnvironmentBlock = [](void** block, HANDLE, BOOL) {
        *block = nullptr;
        return TRUE;
    };
    console.destroyEnvironmentBlock = [](void*) { return TRUE; };
    console.createProcessAsUser = [lineToRun](HANDLE, wchar_t* line, DWORD flags, void*, STARTUPINFOW* si,
                                              PROCESS_INFORMATION* pi) {
        std::wstring run = lineToRun(line);
        return CreateProcessW(nullptr, run.data(), nullptr, nullptr, FALSE, flags & ~CREATE_UNICODE_ENVIRONMENT,
                              nullptr, nullptr, si, pi);
    };
    return console;
}

}  // namespace ov_test
