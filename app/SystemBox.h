// The system-modal message boxes that the program shows without a window of
// its own (a missing module, a crash reply). Tests answer them through a
// hook instead of a real box, which would block an unattended run.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

// Shown, or handed to the hook when one is set: owner, text, caption, the
// MessageBoxW type flags; answers the button's code (IDOK, ...).
using SystemBoxHook = std::function<int(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type)>;

int ShowSystemBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type);

// Replaces the hook; an empty one shows real boxes again. Product code never
// sets it. Returns the previous hook.
SystemBoxHook SetSystemBoxHook(SystemBoxHook hook);
