/*
 * Loads catchhelper.dll in three steps, the library, its export and the interface the export
 * returns, and stops at the first that fails. Interface() is non-null only after all three
 * succeed.
 */
#include "UI/modules/CatchHelperDll.h"

#include "app/PathUtil.h"
#include "base/ModuleLoad.h"
#include "kit/host/ModalDialogHook.h"

CCatchHelperDll::CCatchHelperDll(std::wstring programFolder) : programFolder_(std::move(programFolder))
{
}

bool CCatchHelperDll::UnInit()
{
    Release();
    return true;
}

bool CCatchHelperDll::Load()
{
    // Drops the result of an earlier Load; on the first call there is nothing to free.
    UnInit();
    // Held raw: the module is never unloaded but by Free (see the header).
    module_ = base::LoadModuleByPath(base::Subsystem::ui, JoinPath(programFolder_, kFileName)).release();
    if (!module_) {
        SOUI::ShowSystemModalBox(nullptr, L"无法加载DLL,catchhelper.dll", L"提示", MB_OK);
        return false;
    }
    exportFunction_ = base::FindExport<GetDumpCatchExportFn>(base::Subsystem::ui, module_, kDumpCatchExportName);
    if (!exportFunction_) {
        SOUI::ShowSystemModalBox(nullptr, L"无法获取导出函数,getBLLDumpCatchMgrExportInterface", L"提示", MB_OK);
        // The library stays loaded after this failure, and module_ keeps its handle for a later
        // Free.
        return false;
    }
    interface_ = exportFunction_();
    if (!interface_) {
        SOUI::ShowSystemModalBox(nullptr, L"函数返回空,getBLLDumpCatchMgrExportInterface", L"提示", MB_OK);
        return false;
    }
    return true;
}

bool CCatchHelperDll::Free()
{
    if (!module_) return true;
    const bool freed = OV_WIN32_BOOL(ui, warn, kFileName, FreeLibrary(module_));
    // Cleared even when FreeLibrary fails, so the same handle is not freed twice.
    module_ = nullptr;
    return freed;
}

void CCatchHelperDll::Reset()
{
    module_ = nullptr;
    exportFunction_ = nullptr;
    interface_ = nullptr;
}

void CCatchHelperDll::Release()
{
    // Free must come first: Reset forgets the handle without unloading the library.
    Free();
    Reset();
}
