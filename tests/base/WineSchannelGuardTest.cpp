// The guard of libcurl's Schannel calls over a table of the test's own: the
// calls that make or free handles are taken one at a time, the others pass
// straight through.
#define SECURITY_WIN32
#include "base/WineSchannelGuard.h"

#include "base/Handles.h"

#include <windows.h>
#include <security.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// libcurl's table of SSPI calls, which the guard wraps; this binary does not
// link libcurl, so the test holds the variable itself.
extern "C" {
PSecurityFunctionTableW s_pSecFn = nullptr;
}

namespace {

// A table of its own in libcurl's place. Each call counts how many calls are
// in at once and stays in until the calls it waits for are in with it, or
// its window has passed: the overlap is shown by the calls meeting, not by
// how long one of them sleeps.
struct Meeting {
    std::mutex lock;
    std::condition_variable changed;
    int callers = 0;  // the calls of the round
    int arrived = 0;  // callers that are about to call
    int inside = 0;
    int most = 0;
    int want = 0;  // the calls that meet
    std::chrono::milliseconds window{0};
};
Meeting g_meeting;

// Only a hang reaches it.
constexpr std::chrono::seconds kHangBound{10};

void Arrive()
{
    const std::lock_guard<std::mutex> hold(g_meeting.lock);
    ++g_meeting.arrived;
    g_meeting.changed.notify_all();
}

SECURITY_STATUS Stay()
{
    Meeting& m = g_meeting;
    std::unique_lock<std::mutex> hold(m.lock);
    m.most = std::max(m.most, ++m.inside);
    m.changed.notify_all();
    // The window opens once every caller is at its call, so that the others
    // press on the guard all the while this one is in.
    m.changed.wait_for(hold, kHangBound, [&] { return m.arrived == m.callers; });
    m.changed.wait_for(hold, m.window, [&] { return m.most >= m.want; });
    --m.inside;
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
    // within the bound. Each call waits up to `window` for `want` calls to be
    // in together: the calls that may overlap meet at once, and a guard that
    // let two in would meet within the window as well.
    const auto atOnce = [](std::vector<std::function<void()>> calls, int want, std::chrono::milliseconds window) {
        {
            const std::lock_guard<std::mutex> hold(g_meeting.lock);
            g_meeting.callers = static_cast<int>(calls.size());
            g_meeting.arrived = g_meeting.inside = g_meeting.most = 0;
            g_meeting.want = want;
            g_meeting.window = window;
        }
        std::atomic<bool> unstarted{false};
        const base::UniqueHandle go(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        std::vector<std::thread> threads;
        for (auto& call : calls)
            threads.emplace_back([&go, &unstarted, call] {
                if (WaitForSingleObject(go.get(), static_cast<DWORD>(kHangBound.count() * 1000)) != WAIT_OBJECT_0) {
                    unstarted = true;
                    Arrive();
                    return;
                }
                Arrive();
                call();
            });
        SetEvent(go.get());
        for (std::thread& t : threads) t.join();
        const std::lock_guard<std::mutex> hold(g_meeting.lock);
        return unstarted ? -1 : g_meeting.most;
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
                      [&] { guarded->FreeCredentialsHandle(&credential); }},
                     2, std::chrono::milliseconds(100)),
              1);
    EXPECT_EQ(guarded->DecryptMessage, &FakeDecrypt) << "a call that only reads a handle passes straight through";
    EXPECT_EQ(atOnce({[&] { guarded->DecryptMessage(&context, nullptr, 0, nullptr); },
                      [&] { guarded->DecryptMessage(&context, nullptr, 0, nullptr); }},
                     2, kHangBound),
              2);
}

}  // namespace
