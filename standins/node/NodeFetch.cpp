#include "standins/node/NodeFetch.h"

#include "standins/node/NodePage.h"
#include "base/Handles.h"
#include "standins/common/WinHttpGet.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace node_standin {

namespace {

// 8 << 20 is 8,388,608 bytes. A longer local file is cut there and still reported as ok.
constexpr size_t kMaxBody = 8u << 20;

FetchResult ReadLocalFile(const std::string& url)
{
    FetchResult result;
    // file:///C:/folder/page.html, or a plain path.
    std::string path = url;
    if (path.size() >= 8 && _strnicmp(path.c_str(), "file:///", 8) == 0) path = path.substr(8);
    std::replace(path.begin(), path.end(), '/', '\\');
    base::UniqueFileHandle h(::CreateFileW(FromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) {
        result.failure = "file not found";
        return result;
    }
    char buffer[8192];
    DWORD got = 0;
    while (::ReadFile(h.get(), buffer, sizeof buffer, &got, nullptr) && got > 0 && result.body.size() < kMaxBody)
        result.body.append(buffer, got);
    result.ok = true;
    return result;
}

}  // namespace

FetchResult Fetch(const std::string& url, const std::string& cookieHeader, const std::wstring& userAgent)
{
    std::string lower = url.substr(0, 8);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.rfind("file:///", 0) == 0) return ReadLocalFile(url);

    standin::WinHttpGetRequest request;
    request.url = FromUtf8(url);
    request.userAgent = userAgent.empty() ? L"node-standin" : userAgent;
    // The engine keeps its own cookie jar.
    request.disableCookies = true;
    if (!cookieHeader.empty()) request.headers = L"Cookie: " + FromUtf8(cookieHeader) + L"\r\n";
    // Long enough for the program's own 31-second page time-out to act first.
    request.resolveMs = 10000;
    request.connectMs = 10000;
    request.sendMs = 30000;
    request.receiveMs = 60000;
    request.maxBodyBytes = kMaxBody;
    standin::WinHttpGetResult reply = standin::WinHttpGet(request);

    FetchResult result;
    result.status = reply.status;
    result.body = std::move(reply.body);
    result.setCookies = std::move(reply.setCookies);
    if (!reply.replied) {
        result.failure = reply.failure;
        return result;
    }
    // A 404 leaves ok false and failure "HTTP 404", but its body, status and cookies stay filled
    // in.
    result.ok = reply.status >= 200 && reply.status < 300;
    if (!result.ok) result.failure = "HTTP " + std::to_string(reply.status);
    return result;
}

}  // namespace node_standin
