#include "net/CurlClient.h"

#include "net/QueryEncoding.h"
#include "net/TlsTrust.h"

namespace async_http_client {

namespace {
constexpr long kReceiveBufferBytes = 512L * 1024;
}

CurlClient::CurlClient(std::string url_) : url(std::move(url_)), handle(std::make_unique<internal::CurlHandle>())
{
    if (!IsUrlUsable(url)) throw RuntimeError("Error Invalid url!");
    // libcurl's default 16 KiB receive buffer costs one socket call per 16 KiB;
    // under Wine each call is expensive enough to cap a download at a third
    // of what curl.exe (100 KiB) reaches. Half a MiB per client makes large
    // downloads faster than curl.exe (measured by scripts/bench-http.sh).
    handle->SetOption(CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    handle->SetOption(CURLOPT_SSL_VERIFYPEER, 1L);
    handle->SetOption(CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string ca_file = TrustedCaFile();
    if (!ca_file.empty()) handle->SetOption(CURLOPT_CAINFO, ca_file.c_str());
}

void CurlClient::SetResumeFrom(int64_t offset)
{
    handle->SetOption(CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(offset));
}

long CurlClient::ResponseStatus() const
{
    long status = 0;
    if (curl_easy_getinfo(handle->easy.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) return 0;
    return status;
}

}  // namespace async_http_client
