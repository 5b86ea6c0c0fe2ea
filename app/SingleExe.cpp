#include "SingleExe.h"

#include "PathUtil.h"

CSingleExe g_singleExe;

void SetWindowTitle(const std::wstring& title)
{
    g_singleExe.SetTitle(title);
}

CSingleExe::~CSingleExe()
{
    if (mutex_ && mutex_ != INVALID_HANDLE_VALUE) CloseHandle(mutex_);
}

bool CSingleExe::Init()
{
    Release();
    mutex_ = CreateMutexW(nullptr, FALSE, mutexName_.c_str());
    if (mutex_ == nullptr) return false;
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
    if (mutex_ && mutex_ != INVALID_HANDLE_VALUE) CloseHandle(mutex_);
    mutex_ = nullptr;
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
    mutex_ = nullptr;
    activate_ = 1;
    waitMs_ = 120000;
}

void CSingleExe::Release()
{
    Close();
}
