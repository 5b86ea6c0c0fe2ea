/*
 * Performs one blocking GET: it splits the address, opens session, connection and request in turn,
 * sends, then collects status, cookies and body. Each step needs the handle of the one before, and
 * the first failure returns at once with its reason in failure. What had arrived by then, such as
 * the status or part of the body, stays in the result. Callers must therefore look at replied,
 * which is set after the whole body has been read, and not at status alone.
 */
#include "standins/common/WinHttpGet.h"

#include "base/TextConvert.h"
#include "base/WinHttpHandle.h"

#include <winhttp.h>

namespace standin {

WinHttpGetResult WinHttpGet(const WinHttpGetRequest& request)
{
    // WinHTTP's own threads can still be running inside it after a call has
    // returned (a failed connection leaves one behind): once used, it stays
    // loaded, so that a host freeing the stand-in does not take WinHTTP away
    // from under them.
    static const bool pinned = [] {
        HMODULE module = nullptr;
        return ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, L"winhttp.dll", &module) != FALSE;
    }();
    (void)pinned;
    WinHttpGetResult result;
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // WinHttpCrackUrl copies each part into these buffers and terminates it. A part that does not
    // fit makes the call fail, which is reported as an unsupported address.
    wchar_t host[256] = {};
    wchar_t path[4096] = {};
    wchar_t extra[4096] = {};
    parts.lpszHostName = host;
    parts.dwHostNameLength = ARRAYSIZE(host);
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = ARRAYSIZE(path);
    parts.lpszExtraInfo = extra;
    parts.dwExtraInfoLength = ARRAYSIZE(extra);
    if (!::WinHttpCrackUrl(request.url.c_str(), 0, 0, &parts) ||
        (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)) {
        result.failure = "unsupported address";
        return result;
    }
    base::UniqueWinHttpHandle session(::WinHttpOpen(request.userAgent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY,
                                                    WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) {
        result.failure = "no session";
        return result;
    }
    ::WinHttpSetTimeouts(session.get(), request.resolveMs, request.connectMs, request.sendMs, request.receiveMs);
    base::UniqueWinHttpHandle connection(::WinHttpConnect(session.get(), host, parts.nPort, 0));
    // The extra part begins with the "?" of the query, so plain joining restores the target: "/a"
    // and "?x=1" give "/a?x=1".
    const std::wstring object = std::wstring(path) + extra;
    // Declared after session and connection, so it is destroyed first and the handles close from
    // the innermost outwards. It also stays empty when the connection failed, which the check
    // below reports as "no request".
    base::UniqueWinHttpHandle call;
    if (connection) {
        call.reset(::WinHttpOpenRequest(connection.get(), L"GET", object.c_str(), nullptr, WINHTTP_NO_REFERER,
                                        WINHTTP_DEFAULT_ACCEPT_TYPES,
                                        parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
    }
    if (!call) {
        result.failure = "no request";
        return result;
    }
    if (request.disableCookies) {
        DWORD noCookies = WINHTTP_DISABLE_COOKIES;
        ::WinHttpSetOption(call.get(), WINHTTP_OPTION_DISABLE_FEATURE, &noCookies, sizeof noCookies);
    }
    const std::wstring& headers = request.headers;
    // A length of -1 tells WinHTTP to measure the terminated header text itself.
    if (!::WinHttpSendRequest(call.get(), headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                              headers.empty() ? 0 : static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !::WinHttpReceiveResponse(call.get(), nullptr)) {
        result.failure = "connection failed (" + std::to_string(::GetLastError()) + ")";
        return result;
    }
    DWORD status = 0;
    DWORD size = sizeof status;
    ::WinHttpQueryHeaders(call.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                          WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    result.status = static_cast<int>(status);
    // The query advances index by itself, so each round yields the next Set-Cookie line until a
    // query fails. One query without an index would give the first line alone.
    for (DWORD index = 0;;) {
        wchar_t value[4096];
        DWORD bytes = sizeof value;
        if (!::WinHttpQueryHeaders(call.get(), WINHTTP_QUERY_SET_COOKIE, WINHTTP_HEADER_NAME_BY_INDEX, value, &bytes,
                                   &index))
            break;
        // On success bytes is the length in bytes without the terminator: "a=1" gives 6, hence 3
        // characters.
        result.setCookies.push_back(base::Utf8FromWide(std::wstring_view(value, bytes / sizeof(wchar_t))));
    }
    for (;;) {
        DWORD available = 0;
        if (!::WinHttpQueryDataAvailable(call.get(), &available)) {
            result.failure = "reply cut off";
            return result;
        }
        // Zero bytes available after a successful query marks the end of the body.
        if (available == 0) break;
        std::string chunk(available, '\0');
        DWORD got = 0;
        if (!::WinHttpReadData(call.get(), chunk.data(), available, &got)) {
            result.failure = "reply cut off";
            return result;
        }
        result.body.append(chunk.data(), got);
        // Tested after appending, so the body returned with this failure may exceed the bound by
        // up to one chunk.
        if (result.body.size() > request.maxBodyBytes) {
            result.failure = "page too large";
            return result;
        }
    }
    result.replied = true;
    return result;
}

}  // namespace standin
