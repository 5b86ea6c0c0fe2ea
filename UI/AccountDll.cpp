#include "AccountDll.h"

AccountDll::AccountDll(const std::wstring& path)
{
    // A full path, and no search of the current or PATH folders for the
    // module's own dependencies either: a planted DLL must not be picked up.
    module_ = ::LoadLibraryExW(path.c_str(), nullptr,
                               LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

AccountDll::~AccountDll()
{
    Unload();
}

IAccountExport* AccountDll::GetExport()
{
    if (module_ == nullptr) {
        return nullptr;
    }
    if (exportFunction_ == nullptr) {
        exportFunction_ = reinterpret_cast<GetVIPExportFn>(::GetProcAddress(module_, "GetVIPExport"));
        if (exportFunction_ == nullptr) {
            return nullptr;
        }
    }
    return exportFunction_();
}

void AccountDll::Unload()
{
    if (module_ != nullptr) {
        ::FreeLibrary(module_);
    }
    module_ = nullptr;
    exportFunction_ = nullptr;
}
