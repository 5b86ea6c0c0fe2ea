#include "net/CurlHandle.h"

namespace async_http_client::internal {

CurlHandle::CurlHandle() : easy(curl_easy_init())
{
    if (easy == nullptr) throw RuntimeError("Error when trying to curl_easy_init() a handle");
    // The destructor does not run when the constructor throws.
    try {
        SetOption(CURLOPT_ERRORBUFFER, error);
    } catch (...) {
        curl_easy_cleanup(easy);
        throw;
    }
}

CurlHandle::~CurlHandle()
{
    curl_easy_cleanup(easy);
}

}  // namespace async_http_client::internal
