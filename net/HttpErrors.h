// Exceptions of the HTTP client: misuse and failed option calls are thrown,
// failed transfers are not (they come back in HttpResult::curl_code).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace async_http_client {

class RuntimeError : public std::runtime_error {
public:
    explicit RuntimeError(const std::string& message);
    ~RuntimeError() override;
};

// A libcurl call answered a non-zero CURLcode. The message is whatever the
// handle's error buffer held at that moment, which is often empty.
class LibcurlRuntimeError : public RuntimeError {
public:
    LibcurlRuntimeError(const std::string& message, int32_t code);
    ~LibcurlRuntimeError() override;

    int32_t code;
};

}  // namespace async_http_client
