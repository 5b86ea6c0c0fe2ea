// One recommend task of an advert panel: on a pool worker it asks the advert
// module to open the advertised program and reports each step back to the
// panel on the UI thread as a status kind.
#pragma once

#include "UI/modules/AdvertiseInterfaces.h"
#include "app/ITask.h"
#include "app/MgrMainThreadTask.h"

#include <memory>
#include <string>

class CBLLWkeWebAd;

// Kinds posted to the panel (message of the work item; wParam the advert id,
// lParam a heap std::wstring with the script for kind 1).
enum AdTaskStatus : uint32_t { kAdTaskStarted = 0, kAdTaskText = 1, kAdTaskEnded = 2 };

class CTaskRecommend : public ITask, public IBLLAdvertiseMgrInterface {
public:
    CTaskRecommend(int adId, std::wstring userId, std::wstring arg1, std::wstring arg2, std::wstring arg3,
                   CBLLWkeWebAd* panel, std::weak_ptr<CMgrMainThreadTask> uiTask, GetAdvertiseMgr2Fn getMgr2,
                   ReleaseAdvertiseMgr2Fn releaseMgr2);

    bool Run() override;
    bool Cancel() override { return false; }
    // The module's status texts, from any thread.
    void OnAdStatus(const wchar_t* text) override;

private:
    void Post(uint32_t kind, std::wstring* script);

    const int adId_;
    const std::wstring userId_, arg1_, arg2_, arg3_;
    CBLLWkeWebAd* const panel_;
    const std::weak_ptr<CMgrMainThreadTask> uiTask_;
    const GetAdvertiseMgr2Fn getMgr2_;
    const ReleaseAdvertiseMgr2Fn releaseMgr2_;
};
