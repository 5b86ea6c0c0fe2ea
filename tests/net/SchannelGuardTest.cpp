// libcurl's Schannel calls through their guard (base/WineSchannelGuard.h):
// credentials made and freed on several threads at once each keep a handle
// of their own. Under Wine, whose Schannel keeps its handle table without a
// lock, two of them are handed one handle otherwise, and a free then fails.
#define SECURITY_WIN32
// libcurl first: it brings winsock2.h, which must come before windows.h.
#include "net/HttpClient.h"

#include "base/Handles.h"
#include "tests/service/TestService.h"

#include <windows.h>
#include <schannel.h>
#include <security.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

// libcurl's table of SSPI calls, the one its Schannel backend calls through.
extern "C" PSecurityFunctionTableW s_pSecFn;

namespace {

TEST(SchannelGuard, CredentialsMadeAndFreedOnSeveralThreadsAtOnceKeepTheirOwnHandles)
{
    // A client of the program's makes libcurl set up its table and the guard.
    async_http_client::HttpClient client(test_service::HttpUrl("/echo"));
    const PSecurityFunctionTableW table = s_pSecFn;
    ASSERT_NE(table, nullptr);

    constexpr int kThreads = 8, kRounds = 200;
    std::mutex lock;
    std::set<ULONG_PTR> live;
    std::atomic<int> shared{0}, failed{0}, unstarted{0};
    constexpr DWORD kStartBoundMs = 10000;
    // Released together once all are up (a Win32 event: std::barrier's wait
    // can miss its wake-up with this compiler's library).
    const base::UniqueHandle go(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            if (WaitForSingleObject(go.get(), kStartBoundMs) != WAIT_OBJECT_0) {
                ++unstarted;
                return;
            }
            for (int round = 0; round < kRounds; ++round) {
                SCHANNEL_CRED settings{};
                settings.dwVersion = SCHANNEL_CRED_VERSION;
                settings.dwFlags = SCH_CRED_NO_DEFAULT_CREDS | SCH_CRED_MANUAL_CRED_VALIDATION;
                CredHandle credential{};
                TimeStamp expiry{};
                if (table->AcquireCredentialsHandleW(nullptr, const_cast<SEC_WCHAR*>(UNISP_NAME_W),
                                                     SECPKG_CRED_OUTBOUND, nullptr, &settings, nullptr, nullptr,
                                                     &credential, &expiry) != SEC_E_OK) {
                    ++failed;
                    continue;
                }
                {
                    std::lock_guard<std::mutex> guard(lock);
                    if (!live.insert(credential.dwLower).second) ++shared;
                }
                {
                    std::lock_guard<std::mutex> guard(lock);
                    live.erase(credential.dwLower);
                }
                if (table->FreeCredentialsHandle(&credential) != SEC_E_OK) ++failed;
            }
        });
    SetEvent(go.get());
    for (std::thread& t : threads) t.join();
    ASSERT_EQ(unstarted.load(), 0) << "threads not released within " << kStartBoundMs << " ms";
    EXPECT_EQ(shared.load(), 0) << "handles held by two credentials at once";
    EXPECT_EQ(failed.load(), 0) << "of " << kThreads * kRounds << " made and freed";
}

}  // namespace
