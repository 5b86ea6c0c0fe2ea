// Work-tab page 4 "page_online_renew_error" of the online flow: why the
// flow stopped. The page holds one window per error code; showing a code
// hides the window shown before, so exactly one is visible, and the stored
// code decides where "btn_error_retry" goes. Code 2 (the system drive is
// full) also shows a video advert, loaded once per run into "ui_ad".
//
//   code  window                                 retry target
//    1    wnd_env_error_workspace                 page 1
//    2    wnd_env_error_sys_drive_space           page 1
//    3    wnd_env_error_removable_device          page 1
//    4    wnd_env_error_necessary_tools           -
//    5    wnd_env_error_no_network                page 1
//    7    wnd_env_error_cancel                    -
//    8    wnd_env_error_sys_drive_total_space     -
//    9    wnd_env_error_common                    -
//   10    wnd_download_error_need_space           page 2
//   11    wnd_download_error_network              page 2
//   12    wnd_download_error_common               -
//
// Threads: as every step's (UI/renew/WorkflowStep.h); the page runs no task.
#pragma once

#include "UI/renew/WorkflowStep.h"

#include <memory>
#include <string>

namespace SOUI {
class SWkeWebkit;
}  // namespace SOUI

class CBLLWkeWebAd;
class OnlineRenewHandler;

class OnlineRenewErrorHandler : public WorkflowStep {
public:
    // The size the advert page is told when its view has none yet.
    static constexpr int kAdWidth = 790;
    static constexpr int kAdHeight = 180;
    static constexpr int kAdIndex = 2;

    explicit OnlineRenewErrorHandler(OnlineRenewHandler& owner);
    ~OnlineRenewErrorHandler() override;

    void OnInit(SOUI::SHostWnd* host);
    virtual bool HandleEvent(SOUI::EventArgs* evt);

    // Selects page 4, stores the code, hides the window shown before and
    // shows the code's window, which it returns for the caller to fill in.
    // A code without a window changes nothing and gives null.
    SOUI::SWindow* ShowErrorWindow(int code);
    // The code's window by name ("wnd_env_error_workspace" ...); null when
    // the code has none.
    static const wchar_t* WindowNameOf(int code);
    // The work-tab page that "btn_error_retry" selects for a code; -1: none.
    static int RetryPageOf(int code);

    // The first call of a run makes the advert panel on "ui_ad" and loads
    // the video advert; later calls do nothing.
    void ShowVideoAd();
    std::wstring BuildAdSizeJson() const;
    // 1 page loaded: the view shows, "btn_ad" hides; 2 load failed: the
    // other way round; anything else changes nothing.
    void OnVideoAdNotify(int state);

    int Code() const { return code_; }
    SOUI::SWindow* CurrentWindow() const { return currentWindow_; }
    const CBLLWkeWebAd* AdPanel() const { return adPanel_.get(); }

private:
    SOUI::STabCtrl* workTab_ = nullptr;
    OnlineRenewHandler& owner_;
    SOUI::SWindow* currentWindow_ = nullptr;
    int code_ = 0;
    SOUI::SWkeWebkit* adView_ = nullptr;
    SOUI::SWindow* adButton_ = nullptr;  // "btn_ad" beside the view
    std::unique_ptr<CBLLWkeWebAd> adPanel_;
};
