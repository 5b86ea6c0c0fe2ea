/*
 * Answers each account question from one of three places, in this order: the member set with
 * SetServiceAccount, the same member of the default source, or a function that returns an empty
 * text. Pick chooses anew for each call and each member, so a fixed machineId can stand beside a
 * default serverValue.
 */
#include "BLL/ServiceAccount.h"

#include <mutex>

namespace {

std::mutex g_lock;
ServiceAccount g_account;
// Constant-initialised, so that a source installed by another file's static
// initialiser is never overwritten.
ServiceAccount (*g_defaultSource)() = nullptr;

ServiceAccount EmptyAnswers()
{
    ServiceAccount account;
    account.machineId = [] { return std::wstring(); };
    account.versionInfo = [] { return std::wstring(); };
    account.serverValue = [](const std::wstring&) { return std::wstring(); };
    return account;
}

template <typename Member> Member Pick(Member ServiceAccount::*member)
{
    ServiceAccount (*source)() = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (g_account.*member) return g_account.*member;
        source = g_defaultSource;
    }
    // The source runs after g_lock is released, as does the function Pick returns; either could
    // call the setters above without blocking on a mutex its own thread holds.
    if (source != nullptr) {
        ServiceAccount account = source();
        if (account.*member) return account.*member;
    }
    return EmptyAnswers().*member;
}

}  // namespace

void SetDefaultServiceAccount(ServiceAccount (*source)())
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_defaultSource = source;
}

void SetServiceAccount(const ServiceAccount& account)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_account = account;
}

std::wstring AccountMachineId()
{
    return Pick(&ServiceAccount::machineId)();
}

std::wstring AccountVersionInfo()
{
    return Pick(&ServiceAccount::versionInfo)();
}

std::wstring AccountServerValue(const std::wstring& key)
{
    return Pick(&ServiceAccount::serverValue)(key);
}
