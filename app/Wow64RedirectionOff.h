// Switches WOW64 file-system redirection off for the guard's lifetime, so
// that a 32-bit build reaches the real System32. Restoring it keeps the last
// error of whatever ran meanwhile. In a 64-bit process there is nothing to
// switch and both calls fail harmlessly.
#pragma once

#include <windows.h>

class CWow64RedirectionOff {
public:
    CWow64RedirectionOff() : active_(Wow64DisableWow64FsRedirection(&old_) != FALSE) {}
    ~CWow64RedirectionOff()
    {
        if (active_) {
            const DWORD error = GetLastError();
            Wow64RevertWow64FsRedirection(old_);
            SetLastError(error);
        }
    }
    CWow64RedirectionOff(const CWow64RedirectionOff&) = delete;
    CWow64RedirectionOff& operator=(const CWow64RedirectionOff&) = delete;

private:
    PVOID old_ = nullptr;
    bool active_;
};
