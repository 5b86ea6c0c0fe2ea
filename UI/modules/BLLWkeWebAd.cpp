/*
 * Connects one browser control with the advert module: page calls and the owner's button store
 * parameters, report the click and queue recommend tasks. A task runs on the panel's own pool, and
 * its status comes back through OnTaskStatus, which runs a script in the page and tells the owner.
 * The stored parameters and the load state are shared between these paths. Tasks hold a raw
 * pointer to the panel, so the destructor's order matters.
 */
#include "UI/modules/BLLWkeWebAd.h"

#include "UI/modules/AccountModule.h"
#include "UI/modules/AdScriptTargets.h"
#include "UI/modules/AdScriptText.h"
#include "UI/modules/CodeData.h"
#include "UI/common/ProductSite.h"
#include "app/StringUtil.h"
#include "UI/modules/TaskRecommend.h"
#include "uikit/WkeEngine.h"

#include "kit/core/SUrlOpener.h"

#include <atomic>
#include <thread>

using namespace SOUI;

namespace {

// Shared by all panels, so task keys do not repeat between their pools. It is raised before use,
// which makes the first key adv1.
std::atomic<unsigned> g_taskCount{0};

jsValue Undefined()
{
    return jsUndefined ? jsUndefined() : 0;
}

std::wstring StringArg(jsExecState es, int index)
{
    if (!jsArg || !jsToStringW) return {};
    const wchar_t* text = jsToStringW(es, jsArg(es, index));
    return text ? std::wstring(text) : std::wstring();
}

}  // namespace

// Half the hardware threads, but at least one: 8 gives 4, 3 gives 1, and 0, which the standard
// library returns when the number is unknown, also gives 1.
uint32_t CBLLWkeWebAd::PoolSizeFor(unsigned hardwareConcurrency)
{
    return hardwareConcurrency > 1 && hardwareConcurrency / 2 >= 1 ? hardwareConcurrency / 2 : 1;
}

std::wstring CBLLWkeWebAd::NextTaskKeyForTests()
{
    return L"adv" + std::to_wstring(g_taskCount.load() + 1);
}

void CBLLWkeWebAd::ResetTaskKeysForTests()
{
    g_taskCount = 0;
}

// The loader is told not to exit on failure: without adv.dll the panel still shows its page, but
// StartRecommendTask does nothing.
CBLLWkeWebAd::CBLLWkeWebAd(SWkeWebkit* view) : view_(view), loader_(false)
{
    poolSize_ = PoolSizeFor(std::thread::hardware_concurrency());
    pool_.SetMaxThreads(poolSize_);
    uiTask_ = std::make_shared<CMgrMainThreadTask>();
    if (view_) {
        std::weak_ptr<bool> alive = alive_;
        view_->SubscribeEvent(EventWkeNotify::EventID, Subscriber([this, alive](EventArgs* e) {
                                  // The control may outlive the panel.
                                  if (alive.lock()) OnWkeNotify(static_cast<EventWkeNotify*>(e)->kind);
                                  return false;
                              }));
    }
    RegisterAdScript("adClick", OnPageAdClick, this);
    RegisterAdScript("GetWkeInfo", OnPageGetWkeInfo, this);
    RegisterAdScript("SetBtnUrl", OnPageSetBtnUrl, this);
}

CBLLWkeWebAd::~CBLLWkeWebAd()
{
    UnregisterAdScripts(this);
    // Cleared before the pool stops, so a status that arrives from here on only frees its text,
    // and the event subscription no longer calls into the panel.
    alive_.reset();
    pool_.StopAll();
    // Items still pending run now; they see the panel gone and only free
    // their texts.
    uiTask_.reset();
    statusScripts_.clear();
}

void CBLLWkeWebAd::SetUrl(const std::wstring& url)
{
    if (!url.empty() && view_) view_->SetAttribute(L"url", url.c_str());
}

void CBLLWkeWebAd::SetLoadStateCallback(std::function<void(EventWkeNotify::NotifyNum)> callback)
{
    loadStateCallback_ = std::move(callback);
}

void CBLLWkeWebAd::SetSizeCallback(std::function<std::wstring()> callback)
{
    sizeCallback_ = std::move(callback);
}

void CBLLWkeWebAd::SetStatusCallback(std::function<void(int)> callback)
{
    statusCallback_ = std::move(callback);
}

// Other kinds of notification leave loaded_ unchanged, but the owner's callback receives them too.
void CBLLWkeWebAd::OnWkeNotify(EventWkeNotify::NotifyNum kind)
{
    if (kind == EventWkeNotify::NotifyLoadingFinish)
        loaded_ = 1;
    else if (kind == EventWkeNotify::NotifyLoadUrlFail)
        loaded_ = 0;
    if (loadStateCallback_) loadStateCallback_(kind);
}

void CBLLWkeWebAd::ReportClick()
{
    ReportEvent(L"MainWnd", L"", L"click", {{L"event_type", L"parameter"}, {L"click_position", position}},
                L"parameter");
}

// The task started here uses the parameters the page stored last, through SetBtnUrl or adClick.
// Before any such call the id is 0 and the texts are empty.
void CBLLWkeWebAd::OnAdButtonClick(const std::wstring& fallbackUrl)
{
    ReportClick();
    if (loaded_ == 1) {
        StartRecommendTask();
        return;
    }
    if (fallbackUrl.empty()) return;
    const std::wstring address = ProductSiteAddress(fallbackUrl, BuiltInProductPage());
    if (!address.empty()) OpenWebAddress(::GetDesktopWindow(), address);
}

void CBLLWkeWebAd::StoreAdParams(jsExecState es)
{
    adId_ = jsArg && jsToInt ? jsToInt(es, jsArg(es, 0)) : 0;
    adArg1_ = StringArg(es, 1);
    adArg2_ = StringArg(es, 2);
    adArg3_ = StringArg(es, 3);
}

void CBLLWkeWebAd::StartRecommendTask()
{
    // A task needs both of the module's task exports.
    if (!loader_.getMgr2 || !loader_.releaseMgr2) return;
    IAccountUser* user = CAccountModule::Instance()->GetUser();
    const wchar_t* userId = user ? user->GetUserId() : nullptr;
    // A missing user or a null id is passed to the task as an empty text.
    auto task = std::make_shared<CTaskRecommend>(adId_, userId ? userId : L"", adArg1_, adArg2_, adArg3_, this, uiTask_,
                                                 loader_.getMgr2, loader_.releaseMgr2);
    // The waiting text is recorded and shown before the task is queued, so it comes ahead of the
    // task's own reports.
    const std::wstring script = AdTaskStatusScript(adId_, L"waiting");
    statusScripts_[adId_] = script;
    if (view_ && view_->GetView() && wkeRunJSW) wkeRunJSW(view_->GetView(), script.c_str());
    pool_.AddTask(L"adv" + std::to_wstring(++g_taskCount), task);
}

int CBLLWkeWebAd::OnTaskStatus(uint32_t kind, int adId, std::wstring* script)
{
    // Takes ownership of the text, which is then freed on every return path, including the early
    // one.
    std::unique_ptr<std::wstring> owned(script);
    if (!alive_) return 0;
    if (kind == kAdTaskText && owned) {
        // Holds the latest script per advert id: for id 7 the waiting entry is replaced by each
        // new text and erased when the task ends. Two tasks with the same id share one entry.
        statusScripts_[adId] = *owned;
        if (view_ && view_->GetView() && wkeRunJSW) wkeRunJSW(view_->GetView(), owned->c_str());
    } else if (kind == kAdTaskEnded) {
        statusScripts_.erase(adId);
    }
    if (statusCallback_) statusCallback_(static_cast<int>(kind));
    return 0;
}

jsValue CBLLWkeWebAd::OnPageAdClick(jsExecState es, void* target)
{
    auto* self = static_cast<CBLLWkeWebAd*>(target);
    self->ReportClick();
    // The parameters must be stored first, because the task is built from them.
    self->StoreAdParams(es);
    self->StartRecommendTask();
    return Undefined();
}

jsValue CBLLWkeWebAd::OnPageSetBtnUrl(jsExecState es, void* target)
{
    // Only stores the parameters; a task starts later, when the owner's button is clicked.
    static_cast<CBLLWkeWebAd*>(target)->StoreAdParams(es);
    return Undefined();
}

jsValue CBLLWkeWebAd::OnPageGetWkeInfo(jsExecState es, void* target)
{
    auto* self = static_cast<CBLLWkeWebAd*>(target);
    const std::wstring info = self->sizeCallback_ ? self->sizeCallback_() : std::wstring(kDefaultWkeInfo);
    return jsString ? jsString(es, WideToUtf8(info).c_str()) : Undefined();
}
