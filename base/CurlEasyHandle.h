#pragma once
// The owner of a libcurl easy handle (curl_easy_init). In its own header,
// so that only the libraries that link libcurl see curl.h.

// curl.h first: it brings winsock2.h, which must come before windows.h.
#include <curl/curl.h>

#include "base/UniqueResource.h"

namespace base {

inline void CleanupCurlEasy(CURL* easy) noexcept
{
    curl_easy_cleanup(easy);
}
using UniqueCurlEasy = UniqueResource<ResourceTraits<CURL*, &CleanupCurlEasy, &NullValue<CURL*>>>;

}  // namespace base
