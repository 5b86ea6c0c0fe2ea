#include "NodeFetch.h"

#include "NodePage.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace node_standin {

namespace {

constexpr size_t kMaxBody = 8u << 20;

struct InternetHandle {
    HINTERNET h = nullptr;
    ~InternetHandle()
    {
        if (h) ::WinHttpCloseHandle(h);
    }
};

FetchResult ReadLocalFile(const std::string& url)
{
    FetchResult result;
    // file:///C:/folder/page.html, or a plain path.
    std::string path = url;
    if (path.size() >= 8 && _strnicmp(path.c_str(), "file:///", 8) == 0) path = path.substr(8);
    std::replace(path.begin(), path.end(), '/', '\\');
    HANDLE h = ::CreateFileW(FromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        result.failure = "file not found";
        return result;
    }
    char buffer[8192];
    DWORD got = 0;
    while (::ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0 && result.body.size() < kMaxBody)
        result.body.append(buffer, got);
    ::CloseHandle(h);
    result.ok = true;
    return result;
}

}  // namespace

FetchResult Fetch(const std::string& url, const std::string& cookieHeader, const std::wstring& userAgent)
{
    std::string lower = url.substr(0, 8);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.rfind("file:///", 0) == 0) return ReadLocalFile(url);

    FetchResult result;
    const std::wstring wideUrl = FromUtf8(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    wchar_t host[256] = {};
    wchar_t path[4096] = {};
    wchar_t extra[4096] = {};
    parts.lpszHostName = host;
    parts.dwHostNameLength = ARRAYSIZE(host);
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = ARRAYSIZE(path);
    parts.lpszExtraInfo = extra;
    parts.dwExtraInfoLength = ARRAYSIZE(extra);
    if (!::WinHttpCrackUrl(wideUrl.c_str(), 0, 0, &parts) ||
        (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)) {
        result.failure = "unsupported address";
        return result;
    }
    InternetHandle session{::WinHttpOpen(userAgent.empty() ? L"node-standin" : userAgent.c_str(),
                                         WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                         WINHTTP_NO_PROXY_BYPASS, 0)};
    if (!session.h) {
        result.failure = "no session";
        return result;
    }
    // Long enough for the program's own 31-second page time-out to act first.
    ::WinHttpSetTimeouts(session.h, 10000, 10000, 30000, 60000);
    InternetHandle connection{::WinHttpConnect(session.h, host, parts.nPort, 0)};
    const std::wstring object = std::wstring(path) + extra;
    InternetHandle request{connection.h ? ::WinHttpOpenRequest(connection.h, L"GET", object.c_str(), nullptr,
                                                               WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                               parts.nScheme == INTERNET_SCHEME_HTTPS
                                                                   ? WINHTTP_FLAG_SECURE
                                                                   : 0)
                                         : nullptr};
    if (!request.h) {
        result.failure = "no request";
        return result;
    }
    // The engine keeps its own cookie jar.
    DWORD noCookies = WINHTTP_DISABLE_COOKIES;
    ::WinHttpSetOption(request.h, WINHTTP_OPTION_DISABLE_FEATURE, &noCookies, sizeof noCookies);
    std::wstring headers;
    if (!cookieHeader.empty()) headers = L"Cookie: " + FromUtf8(cookieHeader) + L"\r\n";
    if (!::WinHttpSendRequest(request.h, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                              headers.empty() ? 0 : static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !::WinHttpReceiveResponse(request.h, nullptr)) {
        result.failure = "connection failed (" + std::to_string(::GetLastError()) + ")";
        return result;
    }
    DWORD status = 0;
    DWORD size = sizeof status;
    ::WinHttpQueryHeaders(request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                          WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    result.status = static_cast<int>(status);
    for (DWORD index = 0;;) {
        wchar_t value[4096];
        DWORD bytes = sizeof value;
        if (!::WinHttpQueryHeaders(request.h, WINHTTP_QUERY_SET_COOKIE, WINHTTP_HEADER_NAME_BY_INDEX, value, &bytes,
                                   &index))
            break;
        result.setCookies.push_back(ToUtf8(std::wstring(value, bytes / sizeof(wchar_t))));
    }
    for (;;) {
        DWORD available = 0;
        if (!::WinHttpQueryDataAvailable(request.h, &available)) {
            result.failure = "reply cut off";
            return result;
        }
        if (available == 0) break;
        std::string chunk(available, '\0');
        DWORD got = 0;
        if (!::WinHttpReadData(request.h, chunk.data(), available, &got)) {
            result.failure = "reply cut off";
            return result;
        }
        result.body.append(chunk.data(), got);
        if (result.body.size() > kMaxBody) {
            result.failure = "page too large";
            return result;
        }
    }
    result.ok = status >= 200 && status < 300;
    if (!result.ok) result.failure = "HTTP " + std::to_string(status);
    return result;
}

}  // namespace node_standin
