#include "UI/modules/AccountDll.h"

#include "base/ModuleLoad.h"

AccountDll::AccountDll(const std::wstring& path)
{
    // A full path, and no search of the current or PATH folders for the
    // module's own dependencies either: a planted DLL must not be picked up.
    module_ = base::LoadModuleByPath(base::Subsystem::ui, path);
}

AccountDll::~AccountDll()
{
    Unload();
}

IAccountExport* AccountDll::GetExport()
{
    if (!module_) {
        return nullptr;
    }
    if (exportFunction_ == nullptr) {
        exportFunction_ = base::FindExport<GetVIPExportFn>(base::Subsystem::ui, module_.get(), "GetVIPExport");
        if (exportFunction_ == nullptr) {
            return nullptr;
        }
    }
    return exportFunction_();
}

void AccountDll::Unload()
{
    module_.reset();
    exportFunction_ = nullptr;
}
