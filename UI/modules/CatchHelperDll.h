// The crash-capture module, catchhelper.dll, loaded by full path from the
// program folder. It is never unloaded while the program runs: the module
// may still hold our observer.
#pragma once

#include "UI/modules/DumpCatchInterfaces.h"

#include <windows.h>

#include <string>

class CCatchHelperDll {
public:
    static constexpr wchar_t kFileName[] = L"catchhelper.dll";

    explicit CCatchHelperDll(std::wstring programFolder);
    virtual ~CCatchHelperDll() = default;
    CCatchHelperDll(const CCatchHelperDll&) = delete;
    CCatchHelperDll& operator=(const CCatchHelperDll&) = delete;

    virtual bool UnInit();
    // Loads the module and takes its interface; each failure shows its
    // system-modal box and returns false.
    virtual bool Load();
    virtual bool Free();
    virtual void Reset();
    virtual void Release();

    IDumpCatchExport* Interface() const { return interface_; }

private:
    std::wstring programFolder_;
    HMODULE module_ = nullptr;
    GetDumpCatchExportFn exportFunction_ = nullptr;
    IDumpCatchExport* interface_ = nullptr;
};
