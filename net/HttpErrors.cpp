/*
 * Carries failures as exceptions; the derived type adds the libcurl code, and both share one base
 * for handlers.
 */
#include "net/HttpErrors.h"

namespace async_http_client {

RuntimeError::RuntimeError(const std::string& message) : std::runtime_error(message)
{
}
RuntimeError::~RuntimeError() = default;

LibcurlRuntimeError::LibcurlRuntimeError(const std::string& message, int32_t code) : RuntimeError(message), code(code)
{
}
LibcurlRuntimeError::~LibcurlRuntimeError() = default;

}  // namespace async_http_client
