/*
 * Marks the running instance by the existence of a named mutex, not its ownership, so the name
 * must be set before Init and the handle kept open.
 */
#include "app/SingleExe.h"

#include "app/PathUtil.h"
#include "base/SubsystemLog.h"

CSingleExe g_singleExe;

void SetWindowTitle(const std::wstring& title)
{
    g_singleExe.SetTitle(title);
}

CSingleExe::~CSingleExe() = default;

bool CSingleExe::Init()
{
    // A handle left from an earlier call would keep the mutex alive and make this process mistake
    // itself for another instance.
    Release();
    mutex_.reset(CreateMutexW(nullptr, FALSE, mutexName_.c_str()));
    if (!mutex_) {
        OV_LOG_LAST_ERROR(app, err, "CreateMutexW", mutexName_);
        return false;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return true;
    if (activate_ != 1) return false;
    if (HWND window = FindWindowWait(windowClass_, windowTitle_, waitMs_)) {
        BringWindowToFront(window);
        SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    return false;
}

bool CSingleExe::Close()
{
    mutex_.reset();
    return true;
}

bool CSingleExe::UnInit()
{
    Release();
    return true;
}

void CSingleExe::Reset()
{
    mutexName_.clear();
    windowClass_.clear();
    // Forgotten, not closed: an instance that holds the mutex keeps it.
    static_cast<void>(mutex_.release());
    activate_ = 1;
    waitMs_ = 120000;
}

void CSingleExe::Release()
{
    Close();
}
