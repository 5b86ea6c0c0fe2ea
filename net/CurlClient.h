// The state of one HTTP client: the URL and the libcurl handle it runs on.
#pragma once

#include "net/CurlHandle.h"

#include <cstdint>
#include <memory>
#include <string>

namespace async_http_client {

class CurlClient {
public:
    // Throws RuntimeError "Error Invalid url!" unless IsUrlUsable accepts the
    // URL, RuntimeError when no handle can be made, LibcurlRuntimeError when
    // an option is refused. Certificate and host-name checks are switched on
    // here, before any request can be made.
    explicit CurlClient(std::string url);

    CurlClient(const CurlClient&) = delete;
    CurlClient& operator=(const CurlClient&) = delete;

    // The byte offset a resumed download starts at (a Range request).
    void SetResumeFrom(int64_t offset);
    // The status of the reply being received (0 before its status line);
    // a write callback may read it to judge the body it is handed.
    long ResponseStatus() const;

    std::string url;  // exactly as passed, UTF-8 or ASCII
    std::unique_ptr<internal::CurlHandle> handle;
};

}  // namespace async_http_client
