// The download engine dk.dll, loaded at run time by full path with its ten
// exports resolved by name. The engine counts as loaded only when the file
// and all ten exports are there; otherwise no engine function is offered.
#pragma once

#include "net/XlEngineApi.h"
#include "base/Handles.h"

#include <windows.h>

#include <string>

struct XlEngineFunctions {
    XlDlInitFn init = nullptr;
    XlDlSetUploadSwitchFn set_upload_switch = nullptr;
    XlDlLoginFn login = nullptr;
    XlDlCreateP2spTaskFn create_p2sp_task = nullptr;
    XlDlSetTaskTokenFn set_task_token = nullptr;
    XlDlStartTaskFn start_task = nullptr;
    XlDlGetTaskStateFn get_task_state = nullptr;
    XlDlStopTaskFn stop_task = nullptr;
    XlDlGetUnfinishedTasksFn get_unfinished_tasks = nullptr;
    XlDlUninitFn uninit = nullptr;
};

class XlEngineLibrary {
public:
    XlEngineLibrary() = default;
    ~XlEngineLibrary();
    XlEngineLibrary(const XlEngineLibrary&) = delete;
    XlEngineLibrary& operator=(const XlEngineLibrary&) = delete;

    // Loads the library from `path` (a library loaded before is freed first);
    // true when the file and every export were found.
    bool Load(const std::wstring& path);
    void Unload();

    // Null unless Load succeeded.
    const XlEngineFunctions* functions() const { return loaded_ ? &functions_ : nullptr; }

private:
    base::UniqueModule module_;
    XlEngineFunctions functions_;
    bool loaded_ = false;
};
