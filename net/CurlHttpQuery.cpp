/*
 * A GET needs no step of its own, so only construction is forwarded.
 */
#include "net/CurlHttpQuery.h"

CCurlHttpQuery::CCurlHttpQuery(const char* url, int32_t connect_timeout_ms, int32_t timeout_ms)
    : CCurlHttpBase(url, connect_timeout_ms, timeout_ms)
{
}

CCurlHttpQuery::~CCurlHttpQuery() = default;
