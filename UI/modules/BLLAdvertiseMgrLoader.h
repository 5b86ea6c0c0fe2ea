// The maker's advert module adv.dll, loaded by full path from the program's
// folder, and its four exports.
#pragma once

#include "UI/modules/AdvertiseInterfaces.h"
#include "base/Handles.h"

#include <windows.h>

class CBLLAdvertiseMgrLoader {
public:
    enum class Status { kLoaded, kNoLibrary, kNoExport };

    // Loads the module. With exitOnFailure (the bottom bar) a missing library
    // or export shows the system-modal box and ends the process with 0.
    explicit CBLLAdvertiseMgrLoader(bool exitOnFailure = true);
    virtual ~CBLLAdvertiseMgrLoader();
    CBLLAdvertiseMgrLoader(const CBLLAdvertiseMgrLoader&) = delete;
    CBLLAdvertiseMgrLoader& operator=(const CBLLAdvertiseMgrLoader&) = delete;

    Status GetStatus() const { return status_; }
    // Frees the library; the exports are cleared.
    void Free();

    base::UniqueModule module;
    GetAdvertiseMgrFn getMgr = nullptr;
    GetAdvertiseMgr2Fn getMgr2 = nullptr;
    ReleaseAdvertiseMgrFn releaseMgr = nullptr;
    ReleaseAdvertiseMgr2Fn releaseMgr2 = nullptr;

private:
    Status status_ = Status::kNoLibrary;
};
