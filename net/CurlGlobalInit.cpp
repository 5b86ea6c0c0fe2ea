#include "net/CurlGlobalInit.h"

// curl.h first: it brings winsock2.h, which must come before windows.h.
#include <curl/curl.h>

#include "app/Log.h"

namespace net {

CurlGlobalInit::CurlGlobalInit()
    : thread_([] {
          if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) OV_LOG_WARN("libcurl's global set-up failed");
      })
{
}

CurlGlobalInit::~CurlGlobalInit()
{
    thread_.join();
    curl_global_cleanup();
}

}  // namespace net
