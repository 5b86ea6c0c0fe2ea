// A POST of a text body through CCurlHttpBase. The body is sent up to its
// first NUL, with libcurl's default form content type; the caller encodes
// its fields.
#pragma once

#include "net/CurlHttpBase.h"

class CCurlHttpPost : public CCurlHttpBase {
public:
    CCurlHttpPost(const char* url, int32_t connect_timeout_ms, int32_t timeout_ms);
    ~CCurlHttpPost() override;

    bool SetMethodOptions() override;

    std::string body;
};
