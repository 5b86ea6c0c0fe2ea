/*
 * Loads a helper DLL from the program folder, looks up one exported function and keeps the
 * interface that function returns. Load takes these steps in order, and each failing step shows
 * its own message box and returns false. Release undoes them and also runs at the start of Load.
 */
#include "CatchHelperDll.h"

#include "OutsideModule.h"
#include "PathUtil.h"
#include "SystemBox.h"

CCatchHelperDll::CCatchHelperDll(std::wstring programFolder) : programFolder_(std::move(programFolder)) {}

bool CCatchHelperDll::UnInit()
{
    Release();
    return true;
}

bool CCatchHelperDll::Load()
{
    // Drops what an earlier Load left behind, so that a repeated call does not leak a module
    // reference.
    UnInit();
    module_ = LoadOutsideModule(JoinPath(programFolder_, kFileName));
    if (!module_) {
        ShowSystemBox(nullptr, L"无法加载DLL,catchhelper.dll", L"提示", MB_SYSTEMMODAL);
        return false;
    }
    exportFunction_ = reinterpret_cast<GetDumpCatchExportFn>(GetProcAddress(module_, kDumpCatchExportName));
    if (!exportFunction_) {
        ShowSystemBox(nullptr, L"无法获取导出函数,getBLLDumpCatchMgrExportInterface", L"提示", MB_SYSTEMMODAL);
        return false;
    }
    interface_ = exportFunction_();
    if (!interface_) {
        ShowSystemBox(nullptr, L"函数返回空,getBLLDumpCatchMgrExportInterface", L"提示", MB_SYSTEMMODAL);
        return false;
    }
    return true;
}

bool CCatchHelperDll::Free()
{
    // No module counts as success.
    if (!module_) return true;
    const bool freed = FreeLibrary(module_) != FALSE;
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
    // Free needs module_, so it must run before Reset clears it.
    Free();
    Reset();
}
