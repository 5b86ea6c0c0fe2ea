// The loaded account module: its library handle and its one export.
#pragma once

#include "UI/modules/AccountInterfaces.h"
#include "base/Handles.h"

#include <string>

class AccountDll {
public:
    // Loads the module from the given full path; IsLoaded says whether it worked.
    explicit AccountDll(const std::wstring& path);
    ~AccountDll();
    AccountDll(const AccountDll&) = delete;
    AccountDll& operator=(const AccountDll&) = delete;

    bool IsLoaded() const { return module_.is_valid(); }
    // The module's export object, asked for on every call (the module hands
    // out the same object each time); null without a module or export.
    IAccountExport* GetExport();
    // Frees the library; the export must not be used afterwards.
    void Unload();

private:
    base::UniqueModule module_;
    GetVIPExportFn exportFunction_ = nullptr;
};
