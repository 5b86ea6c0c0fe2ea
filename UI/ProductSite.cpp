/*
 * Picks the product's web address and opens it: the server's site first, then a built-in page that
 * can be replaced at run time and is kept under a mutex.
 */
#include "ProductSite.h"

#include "AccountModule.h"
#include "ProductConstants.h"

#include "core/SUrlOpener.h"

#include <mutex>

namespace {

std::mutex g_lock;
std::wstring& Page()
{
    // Built on first use, so callers do not depend on the order of static initialisation.
    static std::wstring page = kProductPageUrl;
    return page;
}

}  // namespace

void SetBuiltInProductPage(const std::wstring& url)
{
    std::lock_guard<std::mutex> guard(g_lock);
    Page() = url;
}

const std::wstring& BuiltInProductPage()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return Page();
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
    // Server and site may both be null; a std::wstring cannot be built from null, hence the L""
    // below.
    const wchar_t* site = server ? server->GetProductSite() : nullptr;
    const std::wstring address = ProductSiteAddress(site ? site : L"", BuiltInProductPage());
    return !address.empty() && SOUI::OpenWebAddress(owner, address);
}
