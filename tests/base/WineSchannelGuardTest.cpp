// The guard of libcurl's Schannel calls over a table of the test's own: the
// calls that make or free handles are taken one at a time, the others pass
// straight through.
#define SECURITY_WIN32
#include "base/WineSchannelGuard.h"

#include "base/Handles.h"

#include <windows.h>
#include <security.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

// libcurl's table of SSPI calls, which the guard wraps; this binary does not
// link libcurl, so the test holds the variable itself.
extern "C" {
PSecurityFunctionTableW s_pSecFn = nullptr;
}

namespace {

// A table of its own in libcurl's place: each call stays in for a while and
// counts how many calls are in at once.
std::atomic<int> g_inside{0};
std::atomic<int> g_mostInside{0};

SECURITY_STATUS Stay()
{
    const int now = ++g_inside;
    int most = g_mostInside.load();
    while (now > most && !g_mostInside.compare_exchange_weak(most, now)) {}
    Sleep(30);
    --g_inside;
    return SEC_E_OK;
}

SECURITY_STATUS SEC_ENTRY FakeAcquire(SEC_WCHAR*, SEC_WCHAR*, unsigned long, void*, void*, SEC_GET_KEY_FN, void*,
                                      PCredHandle, PTimeStamp)
{
    return Stay();
}
SECURITY_STATUS SEC_ENTRY FakeFree(PCredHandle)
{
    return Stay();
}
SECURITY_STATUS SEC_ENTRY FakeInitialize(PCredHandle, PCtxtHandle, SEC_WCHAR*, unsigned long, unsigned long,
                                         unsigned long, PSecBufferDesc, unsigned long, PCtxtHandle, PSecBufferDesc,
                                         unsigned long*, PTimeStamp)
{
    return Stay();
}
SECURITY_STATUS SEC_ENTRY FakeDelete(PCtxtHandle)
{
    return Stay();
}
SECURITY_STATUS SEC_ENTRY FakeDecrypt(PCtxtHandle, PSecBufferDesc, unsigned long, unsigned long*)
{
    return Stay();
}

TEST(SchannelGuard, TakesTheCallsThatMakeOrFreeHandlesOneAtATime)
{
    SecurityFunctionTableW fake{};
    fake.AcquireCredentialsHandleW = &FakeAcquire;
    fake.FreeCredentialsHandle = &FakeFree;
    fake.InitializeSecurityContextW = &FakeInitialize;
    fake.DeleteSecurityContext = &FakeDelete;
    fake.DecryptMessage = &FakeDecrypt;
    EXPECT_FALSE(base::GuardSchannelHandlesForTesting()) << "no table before libcurl's set-up";
    s_pSecFn = &fake;
    ASSERT_TRUE(base::GuardSchannelHandlesForTesting());
    const PSecurityFunctionTableW guarded = s_pSecFn;
    ASSERT_NE(guarded, &fake);
    ASSERT_TRUE(base::GuardSchannelHandlesForTesting());
    EXPECT_EQ(s_pSecFn, guarded) << "put in front once";

    // The most calls in at once, or -1 when a thread was not released
    // within the bound.
    const auto atOnce = [](std::vector<std::function<void()>> calls) {
        constexpr DWORD kStartBoundMs = 10000;
        g_mostInside = 0;
        std::atomic<bool> unstarted{false};
        const base::UniqueHandle go(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        std::vector<std::thread> threads;
        for (auto& call : calls)
            threads.emplace_back([&go, &unstarted, call] {
                if (WaitForSingleObject(go.get(), kStartBoundMs) != WAIT_OBJECT_0) {
                    unstarted = true;
                    return;
                }
                call();
            });
        SetEvent(go.get());
        for (std::thread& t : threads) t.join();
        return unstarted ? -1 : g_mostInside.load();
    };
    CredHandle credential{};
    CtxtHandle context{};
    EXPECT_EQ(atOnce({[&] {
                          guarded->AcquireCredentialsHandleW(nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                                                             &credential, nullptr);
                      },
                      [&] {
                          guarded->InitializeSecurityContextW(&credential, nullptr, nullptr, 0, 0, 0, nullptr, 0,
                                                              &context, nullptr, nullptr, nullptr);
                      },
                      [&] { guarded->DeleteSecurityContext(&context); },
                      [&] { guarded->FreeCredentialsHandle(&credential); }}),
              1);
    EXPECT_EQ(guarded->DecryptMessage, &FakeDecrypt) << "a call that only reads a handle passes straight through";
    EXPECT_EQ(atOnce({[&] { guarded->DecryptMessage(&context, nullptr, 0, nullptr); },
                      [&] { guarded->DecryptMessage(&context, nullptr, 0, nullptr); }}),
              2);
}

}  // namespace
