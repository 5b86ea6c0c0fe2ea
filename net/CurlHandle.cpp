/*
 * Creates the easy handle and has libcurl write error texts into `error`, which SetOption reads
 * when it throws.
 */
#include "net/CurlHandle.h"

#include "base/WineSchannelGuard.h"

namespace async_http_client::internal {

CurlHandle::CurlHandle() : easy(curl_easy_init())
{
    if (!easy) throw RuntimeError("Error when trying to curl_easy_init() a handle");
    base::GuardSchannelHandlesUnderWine();
    SetOption(CURLOPT_ERRORBUFFER, error);
}

CurlHandle::~CurlHandle() = default;

}  // namespace async_http_client::internal
