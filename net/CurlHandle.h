// Owner of one libcurl easy handle and of the error buffer registered with it.
#pragma once

#include "base/CurlEasyHandle.h"
#include "net/HttpErrors.h"

#include <curl/curl.h>

namespace async_http_client::internal {

class CurlHandle {
public:
    // Throws RuntimeError when libcurl cannot create a handle.
    CurlHandle();
    virtual ~CurlHandle();

    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;

    // curl_easy_setopt on this handle; a non-zero CURLcode is thrown as
    // LibcurlRuntimeError with the error buffer's text. Long options take a
    // `long`, large ones a `curl_off_t`: pass exactly those types.
    template <typename T> void SetOption(CURLoption option, T value)
    {
        const CURLcode code = curl_easy_setopt(easy.get(), option, value);
        if (code != CURLE_OK) throw LibcurlRuntimeError(error, static_cast<int32_t>(code));
    }

    base::UniqueCurlEasy easy;
    char error[CURL_ERROR_SIZE + 1] = {};
};

}  // namespace async_http_client::internal
