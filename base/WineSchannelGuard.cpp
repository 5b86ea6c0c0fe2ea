#include "base/WineSchannelGuard.h"

#define SECURITY_WIN32
#include <windows.h>
#include <security.h>

#include <cwchar>
#include <mutex>

// libcurl's own table of SSPI calls (curl_sspi.c), set by its global set-up
// from secur32's InitSecurityInterfaceW and cleared by its clean-up; its
// Schannel backend calls through it. Each module that links libcurl has its
// own.
extern "C" PSecurityFunctionTableW s_pSecFn;

namespace base {

namespace {

bool RunningUnderWine()
{
    static const bool wine = ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

// One per process, shared by name with the other modules' guards, since
// they all reach Wine's one handle table.
HANDLE HandleTableMutex()
{
    static const HANDLE mutex = [] {
        wchar_t name[64];
        std::swprintf(name, 64, L"Local\\OVSysRefit.SchannelHandles.%lu", ::GetCurrentProcessId());
        return ::CreateMutexW(nullptr, FALSE, name);  // lives as long as the process
    }();
    return mutex;
}

class TableLock {
public:
    TableLock() : mutex_(HandleTableMutex())
    {
        // WAIT_ABANDONED owns it as well: a thread ended inside a call.
        if (mutex_) ::WaitForSingleObject(mutex_, INFINITE);
    }
    ~TableLock()
    {
        if (mutex_) ::ReleaseMutex(mutex_);
    }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

private:
    HANDLE mutex_;
};

std::mutex g_installLock;
SecurityFunctionTableW g_real{};     // the calls the guard hands on to
SecurityFunctionTableW g_guarded{};  // what libcurl calls once the guard is in place

SECURITY_STATUS SEC_ENTRY GuardedAcquireCredentialsHandleW(SEC_WCHAR* principal, SEC_WCHAR* package, unsigned long use,
                                                           void* logonId, void* authData, SEC_GET_KEY_FN getKey,
                                                           void* getKeyArgument, PCredHandle credential,
                                                           PTimeStamp expiry)
{
    TableLock lock;
    return g_real.AcquireCredentialsHandleW(principal, package, use, logonId, authData, getKey, getKeyArgument,
                                            credential, expiry);
}

SECURITY_STATUS SEC_ENTRY GuardedFreeCredentialsHandle(PCredHandle credential)
{
    TableLock lock;
    return g_real.FreeCredentialsHandle(credential);
}

SECURITY_STATUS SEC_ENTRY GuardedInitializeSecurityContextW(PCredHandle credential, PCtxtHandle context,
                                                            SEC_WCHAR* target, unsigned long requirements,
                                                            unsigned long reserved1, unsigned long dataRep,
                                                            PSecBufferDesc input, unsigned long reserved2,
                                                            PCtxtHandle newContext, PSecBufferDesc output,
                                                            unsigned long* attributes, PTimeStamp expiry)
{
    TableLock lock;
    return g_real.InitializeSecurityContextW(credential, context, target, requirements, reserved1, dataRep, input,
                                             reserved2, newContext, output, attributes, expiry);
}

SECURITY_STATUS SEC_ENTRY GuardedDeleteSecurityContext(PCtxtHandle context)
{
    TableLock lock;
    return g_real.DeleteSecurityContext(context);
}

bool Install()
{
    std::lock_guard<std::mutex> guard(g_installLock);
    PSecurityFunctionTableW current = s_pSecFn;
    if (!current) return false;
    if (current == &g_guarded) return true;
    // A table set up anew after a clean-up: no transfer runs meanwhile, so
    // nothing calls through the guard while it is copied.
    g_real = *current;
    g_guarded = *current;
    if (g_real.AcquireCredentialsHandleW) g_guarded.AcquireCredentialsHandleW = &GuardedAcquireCredentialsHandleW;
    if (g_real.FreeCredentialsHandle) g_guarded.FreeCredentialsHandle = &GuardedFreeCredentialsHandle;
    if (g_real.InitializeSecurityContextW) g_guarded.InitializeSecurityContextW = &GuardedInitializeSecurityContextW;
    if (g_real.DeleteSecurityContext) g_guarded.DeleteSecurityContext = &GuardedDeleteSecurityContext;
    ::InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&s_pSecFn), &g_guarded);
    return true;
}

}  // namespace

void GuardSchannelHandlesUnderWine()
{
    if (RunningUnderWine()) Install();
}

bool GuardSchannelHandlesForTesting()
{
    return Install();
}

}  // namespace base
