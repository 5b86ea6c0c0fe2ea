/*
 * Picks the product's web address and opens it: the server's site if it is a web address, else the
 * product page from the current service settings, else nothing.
 */
#include "UI/common/ProductSite.h"

#include "UI/modules/AccountModule.h"
#include "app/ServiceSettings.h"
#include "app/StringUtil.h"

#include "kit/core/SUrlOpener.h"

std::wstring BuiltInProductPage()
{
    // Read from the settings at each call, so a changed page takes effect at once.
    return Utf8ToWide(CurrentServiceSettings().productPage);
}

std::wstring ProductSiteAddress(const std::wstring& serverSite, const std::wstring& builtInPage)
{
    if (SOUI::IsWebAddress(serverSite)) return serverSite;
    if (SOUI::IsWebAddress(builtInPage)) return builtInPage;
    return {};
}

bool OpenProductSite(HWND owner)
{
    IAccountServerConfig* server = CAccountModule::Instance()->GetServerConfig();
    // Both the server and its site may be null; each case ends as L"" below.
    const wchar_t* site = server ? server->GetProductSite() : nullptr;
    const std::wstring address = ProductSiteAddress(site ? site : L"", BuiltInProductPage());
    return !address.empty() && SOUI::OpenWebAddress(owner, address);
}
