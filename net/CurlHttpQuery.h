// A GET through CCurlHttpBase; the body ends up in `response`.
#pragma once

#include "net/CurlHttpBase.h"

class CCurlHttpQuery : public CCurlHttpBase {
public:
    CCurlHttpQuery(const char* url, int32_t connect_timeout_ms, int32_t timeout_ms);
    ~CCurlHttpQuery() override;
};
