// An advert panel over one browser control: it loads the owner's advert
// page, answers the page's "adClick", "GetWkeInfo" and "SetBtnUrl", follows
// the load notifications and, when the user picks an advertised program,
// runs a recommend task on its own pool that reports each step into the page
// as adStatus('<id>;<text>').
//
// Notes:
//  - The page functions are process-wide; they reach the live panel made
//    last (AdScriptTargets.h). A destroyed panel leaves at once.
//  - Destruction stops the pool's threads first; work items still pending
//    for the panel are then dropped, never run against it.
#pragma once

#include "UI/modules/BLLAdvertiseMgrLoader.h"
#include "uikit/Wke/SWkeWebkit.h"
#include "app/TaskThreadPool.h"
#include "app/MgrMainThreadTask.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

class CBLLWkeWebAd {
public:
    static constexpr wchar_t kDefaultWkeInfo[] = L"{\"width\": 720, \"height\": 180, \"index\": 1 }";

    explicit CBLLWkeWebAd(SOUI::SWkeWebkit* view);
    virtual ~CBLLWkeWebAd();
    CBLLWkeWebAd(const CBLLWkeWebAd&) = delete;
    CBLLWkeWebAd& operator=(const CBLLWkeWebAd&) = delete;

    // Workers of the panel's pool for a hardware concurrency.
    static uint32_t PoolSizeFor(unsigned hardwareConcurrency);

    void SetUrl(const std::wstring& url);
    void SetLoadStateCallback(std::function<void(SOUI::EventWkeNotify::NotifyNum)> callback);
    void SetSizeCallback(std::function<std::wstring()> callback);
    void SetStatusCallback(std::function<void(int)> callback);

    // The owner's own advert button: a click report, then a task when the
    // page has loaded, else the fallback address (http(s) only; otherwise
    // the built-in product page).
    void OnAdButtonClick(const std::wstring& fallbackUrl);
    // The UI thread's handling of a task's status.
    virtual int OnTaskStatus(uint32_t kind, int adId, std::wstring* script);

    void StoreAdParams(jsExecState es);
    void StartRecommendTask();

    std::wstring position = L"1";

    int AdId() const { return adId_; }
    int Loaded() const { return loaded_; }
    uint32_t PoolSize() const { return poolSize_; }
    const std::map<int, std::wstring>& StatusScripts() const { return statusScripts_; }
    // The key the next task would get ("adv" + count).
    static std::wstring NextTaskKeyForTests();
    // Tests only: the next task key is "adv1" again, as in a fresh process.
    static void ResetTaskKeysForTests();

private:
    void OnWkeNotify(SOUI::EventWkeNotify::NotifyNum kind);
    void ReportClick();
    static jsValue OnPageAdClick(jsExecState es, void* target);
    static jsValue OnPageSetBtnUrl(jsExecState es, void* target);
    static jsValue OnPageGetWkeInfo(jsExecState es, void* target);

    int adId_ = 0;
    std::wstring adArg1_, adArg2_, adArg3_;
    SOUI::SWkeWebkit* view_;
    std::function<void(SOUI::EventWkeNotify::NotifyNum)> loadStateCallback_;
    std::function<std::wstring()> sizeCallback_;
    std::function<void(int)> statusCallback_;
    uint32_t poolSize_ = 1;
    CTaskThreadPool pool_;
    std::shared_ptr<CMgrMainThreadTask> uiTask_;
    int loaded_ = 0;
    std::map<int, std::wstring> statusScripts_;
    CBLLAdvertiseMgrLoader loader_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
