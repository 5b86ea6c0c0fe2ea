// Single-instance guard: a named mutex; a second start brings the running
// instance's window to the front and reports false.
#pragma once

#include <windows.h>

#include "base/Handles.h"

#include <cstdint>
#include <string>

class CSingleExe {
public:
    CSingleExe() = default;
    virtual ~CSingleExe();
    CSingleExe(const CSingleExe&) = delete;
    CSingleExe& operator=(const CSingleExe&) = delete;

    // Takes the instance mutex: true when this is the only instance. False
    // when the mutex cannot be made or another instance holds it (whose
    // window is then activated, waiting up to the wait time for it).
    virtual bool Init();
    virtual bool Close();
    virtual bool UnInit();
    // Empties name and class, forgets the handle without closing it, flag 1,
    // wait 120000 ms; the title stays.
    virtual void Reset();
    virtual void Release();

    void SetMutexName(const std::wstring& name) { mutexName_ = name; }
    void SetWindowClass(const std::wstring& windowClass) { windowClass_ = windowClass; }
    void SetTitle(const std::wstring& title) { windowTitle_ = title; }
    void SetActivate(int32_t activate) { activate_ = activate; }
    void SetWaitTime(uint32_t milliseconds) { waitMs_ = milliseconds; }

    const std::wstring& mutexName() const { return mutexName_; }
    const std::wstring& windowClass() const { return windowClass_; }
    const std::wstring& windowTitle() const { return windowTitle_; }
    HANDLE mutex() const { return mutex_.get(); }
    uint32_t waitTime() const { return waitMs_; }

private:
    std::wstring mutexName_;
    std::wstring windowClass_;
    std::wstring windowTitle_;
    base::UniqueHandle mutex_;
    int32_t activate_ = 1;
    uint32_t waitMs_ = 120000;
};

// The process's guard; start-up configures it and calls Init.
extern CSingleExe g_singleExe;
void SetWindowTitle(const std::wstring& title);
