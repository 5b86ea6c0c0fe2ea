// The work area of the online tab ("page_online_main"): the status strip and
// the work tab whose pages are the flow's steps. It owns the five step
// handlers, offers them the tab's events in a fixed order, and shows the
// error pages by code.
#pragma once

#include "UI/online/OnlineRenewDownloadHandler.h"
#include "UI/online/OnlineRenewEnvTestHandler.h"
#include "UI/online/OnlineRenewErrorHandler.h"
#include "UI/online/OnlineRenewSelectWorkHandler.h"
#include "UI/online/OnlineRenewStartRenewHandler.h"

class OnlineRenewHandler;

class OnlineRenewMainHandler {
public:
    explicit OnlineRenewMainHandler(OnlineRenewHandler& owner);
    virtual ~OnlineRenewMainHandler();
    OnlineRenewMainHandler(const OnlineRenewMainHandler&) = delete;
    OnlineRenewMainHandler& operator=(const OnlineRenewMainHandler&) = delete;

    // Binds the area and its steps: the selection step first (it subscribes
    // first to the work tab), then the environment test, the download and
    // the restart steps, last the error page.
    void OnInit(SOUI::SHostWnd* host);
    // Offers the event to the steps in the order selection, environment
    // test, download, restart, error; the first that takes it ends the chain.
    virtual bool HandleEvent(SOUI::EventArgs* evt);

    // Error codes 1, 2, 3, 4, 5, 7 and 11; any other code changes nothing.
    // Codes 1 and 2 name the system drive, code 2 shows the video advert.
    void ShowError(int code);

    // Cancels and joins the steps' tasks, in the order their handlers go.
    void Shutdown();

    SOUI::STabCtrl* WorkTab() const { return workTab_; }
    SOUI::STabCtrl* StatusTab() const { return statusTab_; }
    OnlineRenewSelectWorkHandler& SelectWork() { return selectWork_; }
    OnlineRenewEnvTestHandler& EnvTest() { return envTest_; }
    OnlineRenewDownloadHandler& Download() { return download_; }
    OnlineRenewStartRenewHandler& StartRenew() { return startRenew_; }
    OnlineRenewErrorHandler& Error() { return error_; }

private:
    SOUI::SHostWnd* host_ = nullptr;
    SOUI::SWindow* page_ = nullptr;
    SOUI::STabCtrl* workTab_ = nullptr;
    SOUI::STabCtrl* statusTab_ = nullptr;
    OnlineRenewHandler& owner_;
    // Built in this order and destroyed in the reverse one.
    OnlineRenewSelectWorkHandler selectWork_;
    OnlineRenewEnvTestHandler envTest_;
    OnlineRenewDownloadHandler download_;
    OnlineRenewStartRenewHandler startRenew_;
    OnlineRenewErrorHandler error_;
};
