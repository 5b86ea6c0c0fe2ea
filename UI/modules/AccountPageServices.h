// The web-page dialog's services over the account module; start-up installs
// one with SetWkePageServices.
#pragma once

#include "uikit/Wke/WkePageServices.h"

class CAccountPageServices final : public IWkePageServices {
public:
    std::wstring GetLoginUrl(int loginKind) override;
    std::wstring GetUserCenterUrl() override;
    std::wstring GetAboutUrl() override;
    std::wstring GetFeedbackUrl() override;
    std::wstring GetRegisterUrl(const std::wstring& path) override;
    std::wstring GetAppSiteBase() override;
    std::wstring GetFeedbackSite() override;
    std::wstring GetLocalSetting(const wchar_t* name) override;
    std::wstring GetSystemInfo() override;
    void OpenCustomerService(const std::wstring& title, const std::wstring& tag, const std::wstring& base) override;
    void ReportPageLoadFail(const std::wstring& pageUrl) override;
    // The event goes to the program's hot-plug module (nothing while none is
    // loaded).
    void NotifyHotPlug(int code) override;
};
