#include "BLL/ServiceAccount.h"

#include "UI/AccountModule.h"

#include <mutex>

namespace {

std::mutex g_lock;
ServiceAccount g_account;

std::wstring Copy(const wchar_t* text)
{
    return text != nullptr ? std::wstring(text) : std::wstring();
}

template <typename Member>
Member Pick(Member ServiceAccount::*member)
{
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (g_account.*member)
            return g_account.*member;
    }
    return AccountModuleServiceAccount().*member;
}

} // namespace

ServiceAccount AccountModuleServiceAccount()
{
    ServiceAccount account;
    account.machineId = [] {
        IAccountDeviceInfo* device = CAccountModule::Instance()->GetDeviceInfo();
        return device != nullptr ? Copy(device->GetMachineId()) : std::wstring();
    };
    account.versionInfo = [] {
        IAccountDeviceInfo* device = CAccountModule::Instance()->GetDeviceInfo();
        return device != nullptr ? Copy(device->GetVersionInfo()) : std::wstring();
    };
    account.serverValue = [](const std::wstring& key) {
        IAccountServerConfig* server = CAccountModule::Instance()->GetServerConfig();
        return server != nullptr ? Copy(server->GetValue(key.c_str())) : std::wstring();
    };
    return account;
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
