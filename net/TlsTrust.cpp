/*
 * Holds one process-wide path behind a mutex; readers get a copy, so a later change cannot touch a
 * string they already hold.
 */
#include "net/TlsTrust.h"

#include <mutex>

namespace async_http_client {

namespace {

std::mutex& TrustMutex()
{
    static std::mutex m;
    return m;
}

std::string& TrustPath()
{
    static std::string path;
    return path;
}

}  // namespace

void SetTrustedCaFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(TrustMutex());
    TrustPath() = path;
}

std::string TrustedCaFile()
{
    std::lock_guard<std::mutex> lock(TrustMutex());
    return TrustPath();
}

}  // namespace async_http_client
