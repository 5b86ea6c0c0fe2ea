/*
 * Answers the web-page dialog by forwarding its calls, mostly to the process-wide account module,
 * and keeps no state of its own. Load failures go to the page-load reporter and device events to
 * the hot-plug module. Where an account interface is null, the text getters here return an empty
 * string and the customer-service call does nothing, so a caller cannot tell a missing interface
 * from an empty answer.
 */
#include "UI/modules/AccountPageServices.h"

#include "UI/modules/AccountModule.h"
#include "UI/modules/HotPlugModule.h"
#include "uikit/theme/ThemeName.h"
#include "UI/modules/WebPageLoadReport.h"

namespace {

// Building a std::wstring from a null pointer is undefined, so null becomes an empty string here.
std::wstring Copy(const wchar_t* text)
{
    return text ? std::wstring(text) : std::wstring();
}

}  // namespace

std::wstring CAccountPageServices::GetLoginUrl(int loginKind)
{
    return CAccountModule::Instance()->GetLoginUrl(loginKind);
}

std::wstring CAccountPageServices::GetUserCenterUrl()
{
    return CAccountModule::Instance()->GetUserCenterUrl();
}

std::wstring CAccountPageServices::GetAboutUrl()
{
    return CAccountModule::Instance()->GetAboutUrl();
}

std::wstring CAccountPageServices::GetFeedbackUrl()
{
    return CAccountModule::Instance()->GetFeedbackUrl();
}

// The user id is left empty in the JSON. With a theme named dark it reads
// {"u_id":"","theme":"dark","dev":"soui"}.
std::wstring CAccountPageServices::GetRegisterUrl(const std::wstring& path)
{
    // ThemeName is inserted as it is, as the page expects.
    const std::wstring json = L"{\"u_id\":\"\",\"theme\":\"" + ThemeName + L"\",\"dev\":\"soui\"}";
    CAccountModule* account = CAccountModule::Instance();
    IAccountWebHelper* web = account->GetWebHelper();
    // Held in a local so that the pointer passed below stays valid for the whole call.
    const std::wstring base = account->GetAppSiteBase();
    return web ? Copy(web->BuildPageUrl(json.c_str(), path.c_str(), base.c_str())) : std::wstring();
}

std::wstring CAccountPageServices::GetAppSiteBase()
{
    return CAccountModule::Instance()->GetAppSiteBase();
}

std::wstring CAccountPageServices::GetFeedbackSite()
{
    return CAccountModule::Instance()->GetFeedbackSite();
}

std::wstring CAccountPageServices::GetLocalSetting(const wchar_t* name)
{
    IAccountSettings* settings = CAccountModule::Instance()->GetSettings();
    return settings ? Copy(settings->GetString(name)) : std::wstring();
}

std::wstring CAccountPageServices::GetSystemInfo()
{
    IAccountWebHelper* web = CAccountModule::Instance()->GetWebHelper();
    return web ? Copy(web->GetSystemInfo()) : std::wstring();
}

void CAccountPageServices::OpenCustomerService(const std::wstring& title, const std::wstring& tag,
                                               const std::wstring& base)
{
    if (IAccountWebHelper* web = CAccountModule::Instance()->GetWebHelper())
        web->OpenCustomerService(title.c_str(), tag.c_str(), 0, base.c_str());
}

void CAccountPageServices::ReportPageLoadFail(const std::wstring& pageUrl)
{
    ReportWebPageLoadFail(pageUrl);
}

void CAccountPageServices::NotifyHotPlug(int code)
{
    // A negative code wraps in the cast: -1 arrives as 4294967295.
    NotifyHotPlugEvent(GetHotPlugModule(), static_cast<unsigned>(code));
}
