#include "CurlClient.h"

#include "QueryEncoding.h"
#include "TlsTrust.h"

namespace async_http_client {

CurlClient::CurlClient(std::string url_)
    : url(std::move(url_)), handle(std::make_unique<internal::CurlHandle>())
{
    if (!IsUrlUsable(url))
        throw RuntimeError("Error Invalid url!");
    handle->SetOption(CURLOPT_SSL_VERIFYPEER, 1L);
    handle->SetOption(CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string ca_file = TrustedCaFile();
    if (!ca_file.empty())
        handle->SetOption(CURLOPT_CAINFO, ca_file.c_str());
}

void CurlClient::SetResumeFrom(int64_t offset)
{
    handle->SetOption(CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(offset));
}

} // namespace async_http_client
