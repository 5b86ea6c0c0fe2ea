/*
 * Loads the engine DLL and fills a table of function pointers from its exports. Load works on a
 * local table and publishes it only when complete, so functions() offers either the full set or
 * null. Unload returns the object to its initial state and serves the destructor, a repeated Load
 * and a failed one alike.
 */
#include "net/XlEngineLibrary.h"

#include "base/ModuleLoad.h"

namespace {

template <typename Fn> bool Resolve(HMODULE module, const char* name, Fn& slot)
{
    slot = base::FindExport<Fn>(base::Subsystem::net, module, name);
    return slot != nullptr;
}

}  // namespace

XlEngineLibrary::~XlEngineLibrary()
{
    Unload();
}

bool XlEngineLibrary::Load(const std::wstring& path)
{
    // The earlier library goes first, so a failed Load leaves nothing loaded, not the previous
    // engine.
    Unload();
    // A full path, and the engine's own dependencies only from its folder
    // and System32: a planted DLL in the current folder must not be used.
    module_ = base::LoadModuleByPath(base::Subsystem::net, path);
    if (!module_) return false;
    XlEngineFunctions f;
    bool all = true;
    // The &= does not short-circuit: each export is looked up even after one was missing.
    all &= Resolve(module_.get(), "xl_dl_init", f.init);
    all &= Resolve(module_.get(), "xl_dl_set_upload_switch", f.set_upload_switch);
    all &= Resolve(module_.get(), "xl_dl_login", f.login);
    all &= Resolve(module_.get(), "xl_dl_create_p2sp_task", f.create_p2sp_task);
    all &= Resolve(module_.get(), "xl_dl_set_task_token", f.set_task_token);
    all &= Resolve(module_.get(), "xl_dl_start_task", f.start_task);
    all &= Resolve(module_.get(), "xl_dl_get_task_state", f.get_task_state);
    all &= Resolve(module_.get(), "xl_dl_stop_task", f.stop_task);
    all &= Resolve(module_.get(), "xl_dl_get_unfinished_tasks", f.get_unfinished_tasks);
    all &= Resolve(module_.get(), "xl_dl_uninit", f.uninit);
    if (!all) {
        Unload();
        return false;
    }
    functions_ = f;
    loaded_ = true;
    return true;
}

void XlEngineLibrary::Unload()
{
    module_.reset();
    functions_ = {};
    loaded_ = false;
}
