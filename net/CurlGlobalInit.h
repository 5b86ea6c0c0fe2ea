// libcurl's process-wide set-up (curl_global_init with CURL_GLOBAL_ALL), run
// on a thread of its own from the start-up step that asks for it, and
// curl_global_cleanup at shutdown.
//
// Under Wine the set-up is the dearest step before the main window: it
// starts the system's security packages (secur32 with Kerberos and NTLM)
// for the TLS layer, 20-35 ms of DLL loading that nothing shown at start-up
// needs. libcurl takes its own global lock around that set-up and around
// every curl_easy_init and curl_global_init, so a request made meanwhile on
// any thread waits for it instead of meeting a half-made library.
#pragma once

#include <thread>

namespace net {

class CurlGlobalInit {
public:
    // Starts the set-up.
    CurlGlobalInit();
    // Waits for the set-up, then cleans libcurl up.
    ~CurlGlobalInit();
    CurlGlobalInit(const CurlGlobalInit&) = delete;
    CurlGlobalInit& operator=(const CurlGlobalInit&) = delete;

private:
    std::thread thread_;
};

}  // namespace net
