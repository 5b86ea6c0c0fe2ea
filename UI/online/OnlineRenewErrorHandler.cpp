/*
 * Turns an error code into a visible window through one lookup table that also gives the retry
 * target. ShowErrorWindow stores the code it has shown, and the button clicks in HandleEvent act
 * on that stored code later. OnInit has to run first, since without a bound page no window is
 * shown and no advert is made. The advert panel reports its load state back through
 * OnVideoAdNotify, which swaps the web view and the fallback button.
 */
#include "UI/online/OnlineRenewErrorHandler.h"

#include "BLL/RequestSigning.h"
#include "UI/modules/BLLWkeWebAd.h"
#include "UI/online/OnlineRenewPages.h"
#include "UI/renew/PageEvents.h"
#include "UI/startup/ProgramEnvironment.h"
#include "app/StringUtil.h"
#include "kit/controls/STabCtrl.h"
#include "kit/core/SEvents.h"
#include "kit/core/SUrlOpener.h"
#include "kit/host/SHostWnd.h"
#include "uikit/Wke/SWkeWebkit.h"
#include "uikit/theme/ThemeName.h"

namespace {

struct ErrorPage {
    int code;
    const wchar_t* window;
    int retryPage;
};

// Searched by code and not indexed by it, because 6 has no entry: code 7 sits at index 5. A
// retryPage of -1 means there is nowhere to retry.
constexpr ErrorPage kErrorPages[] = {
    {1, L"wnd_env_error_workspace", online_renew::kEnvTestPage},
    {2, L"wnd_env_error_sys_drive_space", online_renew::kEnvTestPage},
    {3, L"wnd_env_error_removable_device", online_renew::kEnvTestPage},
    {4, L"wnd_env_error_necessary_tools", -1},
    {5, L"wnd_env_error_no_network", online_renew::kEnvTestPage},
    {7, L"wnd_env_error_cancel", -1},
    {8, L"wnd_env_error_sys_drive_total_space", -1},
    {9, L"wnd_env_error_common", -1},
    {10, L"wnd_download_error_need_space", online_renew::kDownloadPage},
    {11, L"wnd_download_error_network", online_renew::kDownloadPage},
    {12, L"wnd_download_error_common", -1},
};

// The result points into the static table, so it stays valid; null stands for a code without an
// entry.
const ErrorPage* Find(int code)
{
    for (const ErrorPage& page : kErrorPages)
        if (page.code == code) return &page;
    return nullptr;
}

// Shown or hidden, taking its room or none.
void Display(SOUI::SWindow* w, bool shown)
{
    // The advert view and its button come from lookups by name that may find nothing, so null is
    // accepted here.
    if (!w) return;
    w->SetAttribute(L"display", shown ? L"1" : L"0");
    w->SetVisible(shown, true);
}

}  // namespace

OnlineRenewErrorHandler::OnlineRenewErrorHandler(OnlineRenewHandler& owner) : owner_(owner)
{
}

OnlineRenewErrorHandler::~OnlineRenewErrorHandler() = default;

void OnlineRenewErrorHandler::OnInit(SOUI::SHostWnd* host)
{
    BindPage(host, L"page_online_renew_error");
    workTab_ = online_renew::FindWorkTab(host);
}

const wchar_t* OnlineRenewErrorHandler::WindowNameOf(int code)
{
    const ErrorPage* page = Find(code);
    return page ? page->window : nullptr;
}

int OnlineRenewErrorHandler::RetryPageOf(int code)
{
    const ErrorPage* page = Find(code);
    return page ? page->retryPage : -1;
}

bool OnlineRenewErrorHandler::HandleEvent(SOUI::EventArgs* evt)
{
    if (!IsClickFromPage(page_, evt)) return false;
    const SOUI::SStringW& name = evt->nameFrom;
    if (name == L"btn_error_back_home") {
        // code_ starts at 0 and afterwards only takes codes from the table, so the range also lets
        // the button work before an error has been shown.
        if (workTab_ && code_ >= 0 && code_ <= 12) workTab_->SetCurSel(online_renew::kSelectPage);
        return TakeEvent(evt);
    }
    if (name == L"btn_error_retry") {
        const int target = RetryPageOf(code_);
        // With code 11 this goes to the download page. With code 4 the target is -1, so the tab
        // stays where it is, yet the click still counts as taken.
        if (workTab_ && target >= 0) workTab_->SetCurSel(target);
        return TakeEvent(evt);
    }
    if (name == L"btn_ad") {
        if (adPanel_) adPanel_->OnAdButtonClick(Utf8ToWide(CurrentProgramEnvironment().services.productPage));
        return TakeEvent(evt);
    }
    if (name == L"link_tutorial") {
        SOUI::OpenWebAddress(MainWindow(), Utf8ToWide(CurrentProgramEnvironment().services.tutorialPage));
        return TakeEvent(evt);
    }
    return false;
}

SOUI::SWindow* OnlineRenewErrorHandler::ShowErrorWindow(int code)
{
    const wchar_t* name = WindowNameOf(code);
    // Both checks come before the first change, so code 6, for example, leaves the tab, the stored
    // code and the visible window as they were.
    if (!name || !page_) return nullptr;
    if (workTab_) workTab_->SetCurSel(online_renew::kErrorPage);
    code_ = code;
    // Hiding comes before the lookup, so showing the same code twice hides its window and shows it
    // again. If the page lacks the named child, currentWindow_ becomes null, but the code is
    // already stored and retry still follows it.
    if (currentWindow_) currentWindow_->SetVisible(false, true);
    currentWindow_ = page_->FindChildByName(name);
    if (currentWindow_) currentWindow_->SetVisible(true, true);
    return currentWindow_;
}

void OnlineRenewErrorHandler::ShowVideoAd()
{
    // The panel itself marks the advert as started. A call without a page creates none, so a later
    // call can still do the work.
    if (adPanel_ || !page_) return;
    // The first "ui_ad" of the page is the one in code 2's window; the
    // advert area of code 10's window stays unbound and hidden.
    adView_ = page_->FindChildByName2<SOUI::SWkeWebkit>(L"ui_ad");
    SOUI::SWindow* window = page_->FindChildByName(WindowNameOf(2));
    adButton_ = window ? window->FindChildByName(L"btn_ad") : nullptr;
    adPanel_ = std::make_unique<CBLLWkeWebAd>(adView_);
    adPanel_->position = std::to_wstring(kAdIndex);
    // The callbacks capture this handler, which owns the panel as its last member and so destroys
    // it before the fields they use.
    adPanel_->SetSizeCallback([this] { return BuildAdSizeJson(); });
    adPanel_->SetLoadStateCallback([this](SOUI::EventWkeNotify::NotifyNum kind) { OnVideoAdNotify(kind); });
    adPanel_->SetStatusCallback([](int) {});
    const ServiceSettings& services = CurrentProgramEnvironment().services;
    // The panel already exists at this point, so a later call returns early and does not look at
    // the settings again.
    if (services.webService.empty() || services.signingSalt.empty()) {
        // Nothing to load from: the fallback button stands in at once.
        OnVideoAdNotify(SOUI::EventWkeNotify::NotifyLoadUrlFail);
        return;
    }
    const async_http_client::Parameters query{{"dev", "soui"}, {"theme", WideToUtf8(ThemeName)}};
    // The path is appended directly, so webService has to end with its own slash.
    adPanel_->SetUrl(
        Utf8ToWide(services.webService + "Index/Ad/videoAd?" + BuildQueryString(AddSignedCommonParams(query))));
}

std::wstring OnlineRenewErrorHandler::BuildAdSizeJson() const
{
    int width = 0, height = 0;
    if (adView_) {
        const SOUI::CRect rc = adView_->GetWindowRect();
        width = rc.Width();
        height = rc.Height();
    }
    // Each dimension falls back by itself: a view 640 wide and 0 high gives width 640, height 180,
    // index 2.
    return FormatString(L"{\"width\": %d, \"height\": %d, \"index\": %d }", width == 0 ? kAdWidth : width,
                        height == 0 ? kAdHeight : height, kAdIndex);
}

void OnlineRenewErrorHandler::OnVideoAdNotify(int state)
{
    if (state == SOUI::EventWkeNotify::NotifyLoadingFinish) {
        Display(adView_, true);
        Display(adButton_, false);
    } else if (state == SOUI::EventWkeNotify::NotifyLoadUrlFail) {
        Display(adView_, false);
        Display(adButton_, true);
    }
}
