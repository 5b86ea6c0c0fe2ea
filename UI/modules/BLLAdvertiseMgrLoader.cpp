/*
 * Loads adv.dll, looks up its four exports and records the outcome as a status. The caller chooses
 * whether a failure ends the process or leaves an object whose status and null pointers must be
 * checked before use.
 */
#include "UI/modules/BLLAdvertiseMgrLoader.h"

#include "app/OutsideModule.h"
#include "app/PathUtil.h"
#include "base/ModuleLoad.h"
#include "UI/common/UiText.h"
#include "kit/host/ModalDialogHook.h"

namespace {

template <typename Fn> Fn ExportOf(HMODULE module, const char* name)
{
    return base::FindExport<Fn>(base::Subsystem::ui, module, name);
}

}  // namespace

CBLLAdvertiseMgrLoader::CBLLAdvertiseMgrLoader(bool exitOnFailure)
{
    // A failed load needs no assignment, since status_ starts as kNoLibrary.
    module = base::LoadModuleByPath(base::Subsystem::ui, JoinPath(OutsideModuleFolder(), L"adv.dll"));
    if (module) {
        getMgr = ExportOf<GetAdvertiseMgrFn>(module.get(), kAdvGetMgrExport);
        getMgr2 = ExportOf<GetAdvertiseMgr2Fn>(module.get(), kAdvGetMgr2Export);
        releaseMgr = ExportOf<ReleaseAdvertiseMgrFn>(module.get(), kAdvReleaseMgrExport);
        releaseMgr2 = ExportOf<ReleaseAdvertiseMgr2Fn>(module.get(), kAdvReleaseMgr2Export);
        // One missing export is enough for kNoExport, yet the library stays loaded and the exports
        // that were found stay set.
        status_ = getMgr && getMgr2 && releaseMgr && releaseMgr2 ? Status::kLoaded : Status::kNoExport;
    }
    if (status_ == Status::kLoaded || !exitOnFailure) return;
    const wchar_t* text = status_ == Status::kNoLibrary ? L"error:can't load adv,please reinstall"
                                                        : L"error:can't get adv function,,please reinstall";
    SOUI::ShowSystemModalBox(nullptr, TrText(text), TrText(L"提示"), MB_OK);
    ::ExitProcess(0);
}

CBLLAdvertiseMgrLoader::~CBLLAdvertiseMgrLoader()
{
    Free();
}

void CBLLAdvertiseMgrLoader::Free()
{
    // The pointers lead into the unloaded library, so they are cleared with it. status_ keeps the
    // result of the load.
    module.reset();
    getMgr = nullptr;
    getMgr2 = nullptr;
    releaseMgr = nullptr;
    releaseMgr2 = nullptr;
}
