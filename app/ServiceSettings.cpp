/*
 * Lays the keys of one ini section over the default settings, keeps the process-wide copy, and
 * decides which hosts may receive the token. Loading checks that the file exists, reads the
 * section once, fills in the URLs and limits, and settles the token hosts last, because that list
 * may be derived from the URLs just read. UrlHost and IsHttps serve both that derivation and
 * MaySendToken, so stored and requested hosts are normalised alike. Loading does not change the
 * shared copy; the caller hands the result to SetServiceSettings.
 */
#include "app/ServiceSettings.h"

#include "BLL/access/ProfileSection.h"
#include "app/StringUtil.h"

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <optional>

namespace {

constexpr wchar_t kSection[] = L"Service";
constexpr wchar_t kIniName[] = L"service.ini";

// Guards the object behind Current(), which hands out a bare reference; take the lock before
// calling it and hold it while the reference is in use.
std::mutex g_lock;
ServiceSettings& Current()
{
    static ServiceSettings settings = DefaultServiceSettings();
    return settings;
}

bool FileExists(const std::wstring& path)
{
    // A directory that bears the ini's name counts as absent, as does a path whose attributes
    // cannot be read.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The trimmed value, or nothing when the key is absent.
bool ReadKey(const CProfileSection& ini, const wchar_t* key, std::wstring& value)
{
    const std::optional<std::wstring> found = ini.Value(key);
    // `value` stays untouched here, so a caller can tell an absent key from one that is present
    // but empty.
    if (!found) return false;
    value = TrimString(*found);
    return true;
}

// A key that is present but empty replaces the default with an empty string; only an absent key
// keeps it.
void ReadText(const CProfileSection& ini, const wchar_t* key, std::string& target)
{
    std::wstring value;
    if (ReadKey(ini, key, value)) target = WideToUtf8(value);
}

void ReadBase(const CProfileSection& ini, const wchar_t* key, std::string& target)
{
    ReadText(ini, key, target);
    // Makes "host/api" into "host/api/", a default value included; an empty base stays empty, so
    // an unconfigured service does not turn into "/".
    if (!target.empty() && target.back() != '/') target += '/';
}

void ReadLimit(const CProfileSection& ini, const wchar_t* key, long& target)
{
    std::wstring value;
    if (!ReadKey(ini, key, value) || value.empty()) return;
    wchar_t* end = nullptr;
    const long parsed = wcstol(value.c_str(), &end, 10);
    // The whole text must be a positive number: "5000" is taken, while "5000ms", "0" and "-5"
    // leave the target as it was. wcstol turns a number too large for a long into LONG_MAX.
    if (end != nullptr && *end == L'\0' && parsed > 0) target = parsed;
}

std::string Lower(std::string text)
{
    // Changes ASCII letters only, whatever the locale, so the bytes of multi-byte UTF-8 characters
    // pass through intact.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool IsHttps(const std::string& url)
{
    return Lower(url.substr(0, 8)) == "https://";
}

std::vector<std::string> SplitHosts(const std::string& text)
{
    std::vector<std::string> hosts;
    size_t start = 0;
    // "A.com, b.com" yields "a.com", an empty piece between comma and blank, which is dropped, and
    // "b.com". The last piece sets `start` to size + 1, which ends the loop.
    while (start <= text.size()) {
        size_t end = text.find_first_of(", ;", start);
        if (end == std::string::npos) end = text.size();
        const std::string host = Lower(text.substr(start, end - start));
        if (!host.empty()) hosts.push_back(host);
        start = end + 1;
    }
    return hosts;
}

}  // namespace

std::vector<std::string> HostsOfHttpsServices(const ServiceSettings& s)
{
    std::vector<std::string> hosts;
    for (const std::string* url : {&s.webService, &s.resourceService, &s.appService, &s.logService, &s.accountSite,
                                   &s.manageSite, &s.feedbackSite, &s.cmsService, &s.advertService}) {
        if (!IsHttps(*url)) continue;
        const std::string host = UrlHost(*url);
        // The linear search keeps the hosts in the order of the list above while dropping repeats.
        if (!host.empty() && std::find(hosts.begin(), hosts.end(), host) == hosts.end()) hosts.push_back(host);
    }
    return hosts;
}

ServiceSettings DefaultServiceSettings()
{
    return ServiceSettings{};
}

ServiceSettings LoadServiceSettings(const std::wstring& programFolder)
{
    std::wstring path = programFolder;
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
    return LoadServiceSettingsFile(path + kIniName);
}

ServiceSettings LoadServiceSettingsFile(const std::wstring& iniPath)
{
    ServiceSettings s = DefaultServiceSettings();
    // Returns before the token-host step, so without a file the list stays as the defaults have
    // it.
    if (!FileExists(iniPath)) return s;
    // One read of the section instead of one per key.
    const CProfileSection ini(iniPath, kSection);
    ReadBase(ini, L"WebService", s.webService);
    ReadBase(ini, L"ResourceService", s.resourceService);
    ReadBase(ini, L"AppService", s.appService);
    ReadBase(ini, L"LogService", s.logService);
    ReadBase(ini, L"AccountSite", s.accountSite);
    ReadBase(ini, L"ManageSite", s.manageSite);
    ReadBase(ini, L"FeedbackSite", s.feedbackSite);
    ReadBase(ini, L"CmsService", s.cmsService);
    ReadBase(ini, L"AdvertService", s.advertService);
    ReadText(ini, L"ProductPage", s.productPage);
    ReadText(ini, L"TutorialPage", s.tutorialPage);
    ReadText(ini, L"HelpPage", s.helpPage);
    ReadText(ini, L"SigningSalt", s.signingSalt);
    ReadText(ini, L"ApplicationKey", s.applicationKey);
    ReadText(ini, L"ProbeUrl", s.probeUrl);
    ReadLimit(ini, L"ProbeLimitMs", s.probeLimitMs);
    ReadLimit(ini, L"DriverListLimitMs", s.driverListLimitMs);
    ReadLimit(ini, L"DownloadStallLimitMs", s.downloadStallLimitMs);
    ReadLimit(ini, L"EngineStopLimitMs", s.engineStopLimitMs);
    ReadLimit(ini, L"ResourceLimitMs", s.resourceLimitMs);
    ReadLimit(ini, L"ReplyLimitBytes", s.replyLimitBytes);
    ReadText(ini, L"CaFile", s.caFile);

    // Must follow the ReadBase calls, since the fallback takes its hosts from those URLs.
    std::wstring hosts;
    if (ReadKey(ini, L"TokenHosts", hosts))
        s.tokenHosts = SplitHosts(WideToUtf8(hosts));
    else
        s.tokenHosts = HostsOfHttpsServices(s);
    return s;
}

ServiceSettings CurrentServiceSettings()
{
    // The returned copy is made before the lock is let go.
    std::lock_guard<std::mutex> lock(g_lock);
    return Current();
}

void SetServiceSettings(const ServiceSettings& settings)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Current() = settings;
}

std::string UrlHost(const std::string& url)
{
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos || scheme == 0) return {};
    const size_t start = scheme + 3;
    size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos) end = url.size();
    std::string authority = url.substr(start, end - start);
    // A backslash or a blank in the authority is read differently by
    // different parsers; such a URL names no host we can vouch for.
    if (authority.find_first_of("\\ \t") != std::string::npos) return {};
    // The last '@' ends the user info, so an earlier one cannot pass off a part of it as the host.
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);
    // Bracketed IPv6 addresses contain colons, so they must be handled before the port is cut:
    // "[::1]:443" gives "::1".
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return {};
        return Lower(authority.substr(1, close - 1));
    }
    const size_t colon = authority.find(':');
    if (colon != std::string::npos) authority.erase(colon);
    return Lower(authority);
}

bool MaySendToken(const ServiceSettings& settings, const std::string& url)
{
    if (!IsHttps(url)) return false;
    const std::string host = UrlHost(url);
    // Refused before the comparison, so an empty entry in the list can never match.
    if (host.empty()) return false;
    // Hosts must be equal as a whole; a subdomain of a listed host does not match. Entries are
    // lower-cased again because settings can also arrive through SetServiceSettings without
    // passing SplitHosts.
    for (const std::string& listed : settings.tokenHosts)
        if (Lower(listed) == host) return true;
    return false;
}
