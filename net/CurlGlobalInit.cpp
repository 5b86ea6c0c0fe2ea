#include "net/CurlGlobalInit.h"

// curl.h first: it brings winsock2.h, which must come before windows.h.
#include <curl/curl.h>

#include "app/Log.h"

namespace net {

CurlGlobalInit::CurlGlobalInit() : thread_([this] { ok_ = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK; })
{
}

CurlGlobalInit::~CurlGlobalInit()
{
    Wait();
    curl_global_cleanup();
}

bool CurlGlobalInit::Wait()
{
    if (thread_.joinable()) {
        thread_.join();
        if (!ok_) OV_LOG_WARN("libcurl's global set-up failed");
    }
    return ok_;
}

}  // namespace net
