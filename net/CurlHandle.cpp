#include "net/CurlHandle.h"

namespace async_http_client::internal {

CurlHandle::CurlHandle() : easy(curl_easy_init())
{
    if (!easy) throw RuntimeError("Error when trying to curl_easy_init() a handle");
    SetOption(CURLOPT_ERRORBUFFER, error);
}

CurlHandle::~CurlHandle() = default;

}  // namespace async_http_client::internal
