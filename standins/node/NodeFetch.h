// One request of the stand-in: a GET over WinHTTP (http and https) or a read
// of a local file (file:///). Runs on a worker thread.
#pragma once

#include <string>
#include <vector>

namespace node_standin {

struct FetchResult {
    bool ok = false;  // a 2xx reply, or the file was read
    int status = 0;   // HTTP status; 0 when no reply came
    std::string body;
    std::string failure;  // why it failed, for the engine's finish report
    std::vector<std::string> setCookies;
};

// cookieHeader is sent as it is when not empty.
FetchResult Fetch(const std::string& url, const std::string& cookieHeader, const std::wstring& userAgent);

}  // namespace node_standin
