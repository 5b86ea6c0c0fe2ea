/*
 * Builds the pipe name that both ends derive from the process id, and writes single records with a
 * time limit so that a peer that stops reading cannot block the writer for good.
 */
#include "uikit/Share/CHookWndProc/HookTypes.h"

#include "base/Handles.h"
#include "base/SubsystemLog.h"

std::wstring HookPipeName(DWORD processId)
{
    return L"\\\\.\\pipe\\" + std::to_wstring(processId) + L"_hookpipe";
}

bool WritePipeRecord(HANDLE pipe, const HookPipeRecord& record)
{
    base::UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) {
        OV_LOG_LAST_ERROR(ui, err, "CreateEventW", "hook pipe write");
        return false;
    }
    // The pipe is opened for overlapped use, so each write needs its own block and event.
    OVERLAPPED ov{};
    ov.hEvent = event.get();
    DWORD written = 0;
    bool ok = false;
    if (WriteFile(pipe, &record, sizeof record, &written, &ov)) {
        // A partial write counts as failure, since the reader accepts whole records only.
        ok = written == sizeof record;
    } else if (GetLastError() == ERROR_IO_PENDING) {
        if (WaitForSingleObject(event.get(), 2000) == WAIT_OBJECT_0) {
            ok = GetOverlappedResult(pipe, &ov, &written, FALSE) && written == sizeof record;
        } else {
            // The overlapped block lives on this stack: collect the cancelled
            // write before it goes away.
            CancelIoEx(pipe, &ov);
            GetOverlappedResult(pipe, &ov, &written, TRUE);
        }
    }
    return ok;
}
