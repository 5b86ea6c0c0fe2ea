// Types shared by the window-procedure hook, its pipe client and the test peer.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

// (window, message, wParam, lParam) -> value. An empty filter is skipped.
using HookFilter = std::function<int64_t(HWND, uint32_t, uint64_t, int64_t)>;

// The one unit on the hook pipe: 36 bytes, little-endian, no padding.
#pragma pack(push, 4)
struct HookPipeRecord {
    int32_t type = 0;    // kHookRecord*
    int32_t result = 0;  // hook reply: 0 hooked, -1 refused
    uint64_t hwnd = 0;
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
};
#pragma pack(pop)
static_assert(sizeof(HookPipeRecord) == 36, "the pipe record is 36 bytes");

constexpr int32_t kHookRecordHook = 0;     // hook request / hook reply
constexpr int32_t kHookRecordMessage = 1;  // a message the hooked window got
constexpr int32_t kHookRecordUnhook = 2;   // unhook request / unhook notice

// "\\.\pipe\<pid>_hookpipe": served inside the process that owns the window.
std::wstring HookPipeName(DWORD processId);

// Overlapped write of one record to an open pipe, given up (and cancelled)
// after 2 s.
bool WritePipeRecord(HANDLE pipe, const HookPipeRecord& record);
