// What the WinPE preparation job needs of the download step that starts it:
// the task's cancel flag, the error page and the step's file counters. The
// job runs on a thread of its own; every call here may come from it. And
// where the program is installed, which both workflows read when they put
// the program's files into WinPE.
#pragma once

#include <windows.h>

#include <string>

class IPeJobHost {
public:
    virtual ~IPeJobHost() = default;
    // The download task's cancel flag (the program is closing).
    virtual bool IsCancelled() const = 0;
    // Error page code 12 with the text, on the UI thread; the caller has
    // already checked the cancel flag.
    virtual void ShowDownloadCommonError(const std::wstring& text) = 0;
    // The preparation is complete: the file row at 100 % with this count.
    virtual void SetPreparationDone(int fileCount) = 0;
};

// Where the program is installed, as the WinPE preparation reads it.
struct PeInstallation {
    std::wstring programFolder;  // the program's own folder ("<exe dir>")
    std::wstring installRoot;    // its parent, which holds "x64" and "x86"
    std::wstring dataFolder;     // holds config.ini and appset.ini
    HKEY currentUser = HKEY_CURRENT_USER;
    HMODULE resources = nullptr;  // holds the wallpapers
};

// The installation of the run in progress (the program environment).
PeInstallation CurrentPeInstallation();
