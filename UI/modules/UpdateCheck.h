// The self-update check: compares the running version with the latest one
// the server settings announce, asks the user, and starts the maker's
// updater KrUp.exe from the program's folder with the switches that tell it
// where the program lives and which process to replace.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// What the check shows: a title, one text line, the OK text and the second
// button's text (empty: no second button). The answer is the box's result,
// 1 for OK.
struct UpdatePrompt {
    std::wstring title;
    std::wstring text;
    std::wstring okText;
    std::wstring noText;
};

// The outside world of the check; every member has a default.
struct UpdateCheckEnvironment {
    // Shows the program's message box modally over the owner.
    std::function<int(HWND owner, const UpdatePrompt& prompt)> showPrompt;
    // The shell's "open" of a program with parameters; its result.
    std::function<INT_PTR(const std::wstring& file, const std::wstring& parameters)> shellOpen;
    // The program's full file path; empty when it cannot be obtained.
    // KrUp.exe is looked for in the tool locator's program folder only.
    std::wstring programPath;
    // The common application data folder for the default configuration path.
    std::wstring commonAppData;
    DWORD processId = 0;
};

// The environment of the running program.
UpdateCheckEnvironment DefaultUpdateCheckEnvironment();

// The switches, each switch="value", in ascending switch order, joined by
// single blanks; /inipath only when configPath differs from the default.
std::wstring BuildUpdaterParameters(const std::wstring& programPath, const std::wstring& configPath,
                                    const std::wstring& commonAppData, DWORD processId, const std::wstring& baseUrl,
                                    const std::wstring& versionInfo);

// "ForceUpdate" read as a decimal number; 1 or more forces.
bool IsForcedUpdate(const std::wstring& forceUpdate);

// True when the updater was started (the caller then closes the program).
bool CheckForUpdate(HWND owner, const std::wstring& baseUrl, bool announce);
bool CheckForUpdate(HWND owner, const std::wstring& baseUrl, bool announce, const UpdateCheckEnvironment& env);
