// The USB page's error page, work-tab page 3 "page_udisk_renew_error": the
// report channel of the download and make steps. It shows one window per
// error kind (UDiskRenewPages.h) and keeps the kind until the next error,
// so that its retry button knows where to go: the need-space page back to
// the drive page (which refreshes the drives), the workspace and network
// pages to the download step again; the common page has no retry.
#pragma once

#include <string>

namespace SOUI {
class SHostWnd;
class SWindow;
class STabCtrl;
struct EventArgs;
}  // namespace SOUI

class UDiskRenewHandler;

class UDiskRenewErrorHandler {
public:
    explicit UDiskRenewErrorHandler(UDiskRenewHandler& owner) : owner_(owner) {}
    virtual ~UDiskRenewErrorHandler() = default;
    UDiskRenewErrorHandler(const UDiskRenewErrorHandler&) = delete;
    UDiskRenewErrorHandler& operator=(const UDiskRenewErrorHandler&) = delete;

    void OnInit(SOUI::SHostWnd* host, SOUI::STabCtrl* workTab);
    // Clicks inside the error page: back home, retry, the tutorial links and
    // the advert button.
    virtual bool HandleEvent(SOUI::EventArgs* evt);

    // UI thread: the work tab on page 3, the window of `kind` in place of the
    // one shown before. Kind 4 shows `text`; kind 2 names the drive and the
    // space it needs.
    void Show(int kind, const std::wstring& text = {}, const std::wstring& drive = {},
              const std::wstring& needSpace = {});

    int Kind() const { return kind_; }
    SOUI::SWindow* Shown() const { return shown_; }
    SOUI::SWindow* Page() const { return page_; }

private:
    SOUI::SHostWnd* host_ = nullptr;
    SOUI::SWindow* page_ = nullptr;
    SOUI::STabCtrl* workTab_ = nullptr;
    UDiskRenewHandler& owner_;
    SOUI::SWindow* shown_ = nullptr;
    int kind_ = 0;
};
