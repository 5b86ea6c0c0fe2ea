/*
 * Turns the base request into a POST by replacing its method step.
 */
#include "net/CurlHttpPost.h"

CCurlHttpPost::CCurlHttpPost(const char* url, int32_t connect_timeout_ms, int32_t timeout_ms)
    : CCurlHttpBase(url, connect_timeout_ms, timeout_ms)
{
}

CCurlHttpPost::~CCurlHttpPost() = default;

bool CCurlHttpPost::SetMethodOptions()
{
    CURLcode code = curl_easy_setopt(easy.get(), CURLOPT_POST, 1L);
    // libcurl keeps this pointer without copying the text, so body must stay unchanged until the
    // transfer ends.
    if (code == CURLE_OK) code = curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDS, body.c_str());
    return code == CURLE_OK || Fail(code);
}
