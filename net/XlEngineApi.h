// The C interface of the P2SP download engine dk.dll, as the program calls it
// and as our engine implements it: the blocks passed by pointer, the task
// states the program reads, and the ten exports with their signatures.
// Both sides include this one header, so the layout is fixed in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" {

// Start block of xl_dl_init.
struct XlInitParams {
    const char* app_id;      // ANSI code page
    const char* version;     // "1.2.3"
    const char* config_dir;  // UTF-8; the engine keeps its own files here
    uint8_t flag;            // 1
};

// Creation block of xl_dl_create_p2sp_task.
struct XlCreateTaskParams {
    const char* save_dir;   // UTF-8
    const char* file_name;  // UTF-8
    const char* url;
};

// The 40-byte state block, zero-filled by the caller before each query.
inline constexpr size_t kXlTaskStateSize = 40;
inline constexpr size_t kXlStateTotalOffset = 8;        // uint64 total size
inline constexpr size_t kXlStateDownloadedOffset = 16;  // uint64 bytes downloaded
inline constexpr size_t kXlStateCodeOffset = 24;        // uint8 state
struct XlTaskState {
    uint8_t bytes[kXlTaskStateSize];
};
static_assert(sizeof(XlTaskState) == kXlTaskStateSize, "the state block is 40 bytes");

// States. 8 and 9 end a wait; 5 means the task is still active.
inline constexpr uint8_t kXlStateCreated = 1;
inline constexpr uint8_t kXlStateRunning = 5;
inline constexpr uint8_t kXlStateStopped = 6;
inline constexpr uint8_t kXlStateDone = 8;
inline constexpr uint8_t kXlStateFailed = 9;

// Room the caller gives the engine.
inline constexpr size_t kXlLoginReplySize = 4096;
inline constexpr size_t kXlMaxUnfinishedTasks = 24;

// Partial data and the engine's state beside a download's target file.
inline constexpr char kXlPartialSuffix[] = ".xltd";
inline constexpr char kXlPartialConfigSuffix[] = ".xltd.cfg";

using XlDlInitFn = int (*)(const XlInitParams* params);
using XlDlSetUploadSwitchFn = int (*)(int on);
using XlDlLoginFn = int (*)(const char* login_token, char* reply);
using XlDlCreateP2spTaskFn = int (*)(const XlCreateTaskParams* params, int64_t* task_id);
using XlDlSetTaskTokenFn = int (*)(int64_t task_id, const char* task_token);
using XlDlStartTaskFn = int (*)(int64_t task_id);
using XlDlGetTaskStateFn = int (*)(int64_t task_id, XlTaskState* state);
using XlDlStopTaskFn = int (*)(int64_t task_id);
using XlDlGetUnfinishedTasksFn = int (*)(int64_t* ids, uint32_t* count);
using XlDlUninitFn = int (*)();

}  // extern "C"

// Readers and writers of the state block at its fixed offsets (the block has
// no alignment of its own, so the values are copied byte-wise).
inline uint64_t XlStateRead64(const XlTaskState& state, size_t offset)
{
    uint64_t value = 0;
    std::memcpy(&value, state.bytes + offset, sizeof value);
    return value;
}
inline uint64_t XlStateTotal(const XlTaskState& state)
{
    return XlStateRead64(state, kXlStateTotalOffset);
}
inline uint64_t XlStateDownloaded(const XlTaskState& state)
{
    return XlStateRead64(state, kXlStateDownloadedOffset);
}
inline uint8_t XlStateCode(const XlTaskState& state)
{
    return state.bytes[kXlStateCodeOffset];
}
inline void XlStateWrite(XlTaskState& state, uint64_t total, uint64_t downloaded, uint8_t code)
{
    std::memcpy(state.bytes + kXlStateTotalOffset, &total, sizeof total);
    std::memcpy(state.bytes + kXlStateDownloadedOffset, &downloaded, sizeof downloaded);
    state.bytes[kXlStateCodeOffset] = code;
}
