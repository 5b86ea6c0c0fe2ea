/*
 * Runs one advert click on a worker and turns its progress into work items for the UI thread. Run
 * posts the start, then the texts, then the end; texts from the module and Run's own closing text
 * share OnAdStatus.
 */
#include "UI/modules/TaskRecommend.h"

#include "UI/modules/AdScriptText.h"
#include "UI/modules/BLLWkeWebAd.h"

CTaskRecommend::CTaskRecommend(int adId, std::wstring userId, std::wstring arg1, std::wstring arg2, std::wstring arg3,
                               CBLLWkeWebAd* panel, std::weak_ptr<CMgrMainThreadTask> uiTask,
                               GetAdvertiseMgr2Fn getMgr2, ReleaseAdvertiseMgr2Fn releaseMgr2)
    : adId_(adId), userId_(std::move(userId)), arg1_(std::move(arg1)), arg2_(std::move(arg2)), arg3_(std::move(arg3)),
      panel_(panel), uiTask_(std::move(uiTask)), getMgr2_(getMgr2), releaseMgr2_(releaseMgr2)
{
}

// Takes ownership of the script: it is deleted when the UI queue is gone, otherwise its pointer
// travels in lParam to the panel.
void CTaskRecommend::Post(uint32_t kind, std::wstring* script)
{
    std::shared_ptr<CMgrMainThreadTask> owner = uiTask_.lock();
    if (!owner) {
        delete script;
        return;
    }
    // Capturing the panel instead of this lets the work item outlive the task; the panel must
    // still exist when it runs.
    CBLLWkeWebAd* panel = panel_;
    owner->PostTask(
        [panel](uint32_t message, uint64_t wParam, int64_t lParam) {
            return panel->OnTaskStatus(message, static_cast<int>(wParam), reinterpret_cast<std::wstring*>(lParam));
        },
        kind, static_cast<uint64_t>(static_cast<uint32_t>(adId_)), reinterpret_cast<int64_t>(script), false);
}

bool CTaskRecommend::Run()
{
    Post(kAdTaskStarted, nullptr);
    IAdvertiseMgr* manager = getMgr2_ ? getMgr2_() : nullptr;
    bool opened = false;
    if (manager) {
        manager->SetSwitch(true);
        // The observer is registered before the click so that texts sent during OnAdClick are
        // received.
        manager->AddObserver(this);
        manager->SetUserId(userId_.c_str());
        opened = manager->OnAdClick(arg1_.c_str(), arg2_.c_str(), arg3_.c_str());
    }
    // Without a manager, opened stays false and the failure text is posted.
    OnAdStatus(opened ? L"finish;打开成功" : L"finish;打开失败");
    if (manager && releaseMgr2_) releaseMgr2_(&manager);
    Post(kAdTaskEnded, nullptr);
    return false;
}

void CTaskRecommend::OnAdStatus(const wchar_t* text)
{
    Post(kAdTaskText, new std::wstring(AdTaskStatusScript(adId_, text ? text : L"")));
}
