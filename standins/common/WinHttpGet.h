#pragma once
// The stand-ins' one HTTP client: a GET over WinHTTP (http and https), no
// proxy, with the reply's status, body and Set-Cookie lines.

#include <windows.h>

#include <string>
#include <vector>

namespace standin {

struct WinHttpGetRequest {
    std::wstring url;
    std::wstring userAgent;
    std::wstring headers;  // extra request lines, each ending in CR LF
    bool disableCookies = false;
    // Resolve, connect, send and receive time-outs in milliseconds.
    int resolveMs = 5000, connectMs = 5000, sendMs = 5000, receiveMs = 5000;
    size_t maxBodyBytes = 1u << 20;
};

struct WinHttpGetResult {
    bool replied = false;  // a whole reply came (any status)
    int status = 0;
    std::string body;
    std::vector<std::string> setCookies;  // UTF-8
    std::string failure;                  // why no whole reply came
};

WinHttpGetResult WinHttpGet(const WinHttpGetRequest& request);

}  // namespace standin
