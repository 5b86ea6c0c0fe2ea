/*
 * Decides whether a page address belongs to one of the product's own sites, and holds the
 * process-wide pointer to the services that name those sites. Both addresses are cut into scheme,
 * authority and path in a normal form and then compared part by part. An address that cannot be
 * cut this way belongs to no site.
 */
#include "uikit/Wke/WkePageServices.h"

#include <cwctype>

namespace {

IWkePageServices* g_services = nullptr;

struct UrlParts {
    std::wstring scheme;     // lower case
    std::wstring authority;  // host[:port], lower case, default port removed
    std::wstring path;       // from the first "/", without query or fragment
};

// Returns false unless the address is http or https with a non-empty authority; parts may then be
// half filled. Under https, "Host:443/A/b?q" gives the authority "host" and the path "/A/b", whose
// case is kept.
bool Split(const std::wstring& url, UrlParts& parts)
{
    const size_t colon = url.find(L"://");
    if (colon == std::wstring::npos || colon == 0) return false;
    parts.scheme = url.substr(0, colon);
    for (wchar_t& c : parts.scheme) c = static_cast<wchar_t>(towlower(c));
    if (parts.scheme != L"http" && parts.scheme != L"https") return false;
    const size_t start = colon + 3;
    const size_t end = url.find_first_of(L"/?#", start);
    parts.authority = url.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    // User information would let "https://site@evil/" pass as the site.
    if (parts.authority.empty() || parts.authority.find(L'@') != std::wstring::npos ||
        parts.authority.find(L'\\') != std::wstring::npos)
        return false;
    for (wchar_t& c : parts.authority) c = static_cast<wchar_t>(towlower(c));
    const std::wstring defaultPort = parts.scheme == L"http" ? L":80" : L":443";
    if (parts.authority.size() > defaultPort.size() &&
        parts.authority.compare(parts.authority.size() - defaultPort.size(), defaultPort.size(), defaultPort) == 0)
        parts.authority.resize(parts.authority.size() - defaultPort.size());
    parts.path = L"/";
    // When a query or fragment follows the host directly, the path stays "/".
    if (end != std::wstring::npos && url[end] == L'/') {
        const size_t stop = url.find_first_of(L"?#", end);
        parts.path = url.substr(end, stop == std::wstring::npos ? std::wstring::npos : stop - end);
    }
    return true;
}

}  // namespace

IWkePageServices* WkePageServices()
{
    return g_services;
}

void SetWkePageServices(IWkePageServices* services)
{
    // Kept without ownership, so the object must stay alive until another pointer or null is
    // installed.
    g_services = services;
}

bool IsUrlOnSite(const std::wstring& pageUrl, const std::wstring& site)
{
    UrlParts page, base;
    if (!Split(pageUrl, page) || !Split(site, base)) return false;
    if (page.scheme != base.scheme || page.authority != base.authority) return false;
    // "/acct/" covers "/acct/x" but "/acct" must not cover "/acctx".
    std::wstring prefix = base.path;
    if (prefix.empty() || prefix.back() != L'/') {
        // A site path of "/acct" also covers the page "/acct" itself; a site path of "/acct/" does
        // not.
        if (page.path == prefix) return true;
        prefix += L'/';
    }
    return page.path.compare(0, prefix.size(), prefix) == 0;
}

bool IsProductSitePage(const std::wstring& pageUrl)
{
    IWkePageServices* services = WkePageServices();
    if (!services) return false;
    const std::wstring appSite = services->GetAppSiteBase();
    const std::wstring feedbackSite = services->GetFeedbackSite();
    return (!appSite.empty() && IsUrlOnSite(pageUrl, appSite)) ||
        (!feedbackSite.empty() && IsUrlOnSite(pageUrl, feedbackSite));
}
