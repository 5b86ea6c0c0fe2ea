// What the web-page dialog and its script functions need of the account
// module: the page addresses, the sites the pages may come from, a local
// setting, the system information for the pages, customer service and the
// load-failure report. Subsystem 5 installs the implementation at start-up;
// until then pages have no address and the dialog shows its error view.
#pragma once

#include <string>

class IWkePageServices {
public:
    virtual std::wstring GetLoginUrl(int loginKind) = 0;
    virtual std::wstring GetUserCenterUrl() = 0;
    virtual std::wstring GetAboutUrl() = 0;
    virtual std::wstring GetFeedbackUrl() = 0;
    // The registration page on the application site, at `path`, for nobody
    // signed in, in the current theme.
    virtual std::wstring GetRegisterUrl(const std::wstring& path) = 0;
    // The account module's application-site base ("https://.../").
    virtual std::wstring GetAppSiteBase() = 0;
    virtual std::wstring GetFeedbackSite() = 0;
    virtual std::wstring GetLocalSetting(const wchar_t* name) = 0;
    virtual std::wstring GetSystemInfo() = 0;
    virtual void OpenCustomerService(const std::wstring& title, const std::wstring& tag, const std::wstring& base) = 0;
    virtual void ReportPageLoadFail(const std::wstring& pageUrl) = 0;
    virtual void NotifyHotPlug(int code) = 0;

protected:
    ~IWkePageServices() = default;
};

// The installed services, or null. Not owned.
IWkePageServices* WkePageServices();
void SetWkePageServices(IWkePageServices* services);

// Whether a page address lies on one of the product's own sites (the
// application-site base or the feedback site of the installed services):
// same scheme, host and port, and a path under the site's path. The script
// functions act only for such pages.
bool IsProductSitePage(const std::wstring& pageUrl);
// The same against given sites, apart from the installed services.
bool IsUrlOnSite(const std::wstring& pageUrl, const std::wstring& site);
