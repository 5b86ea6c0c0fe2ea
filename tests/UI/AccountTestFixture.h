// What the account tests share: text files in a fresh folder, and the account
// module initialised as start-up does, with that folder's config.ini and the
// sites of the test.
#pragma once

#include "UI/modules/AccountModule.h"

#include "tests/app/TestTempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace account_test {

inline void WriteText(const std::wstring& path, const std::string& text)
{
    std::ofstream(std::filesystem::path(path), std::ios::binary) << text;
}

inline std::string ReadText(const std::wstring& path)
{
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The usage reports the stand-in received (its vip_events.log in folder),
// as "type\tjson".
inline std::vector<std::string> EventReports(const std::wstring& folder)
{
    std::vector<std::string> reports;
    const std::string log = ReadText(folder + L"\\vip_events.log");
    size_t pos = 0;
    while (pos < log.size()) {
        size_t end = log.find('\n', pos);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(pos, end - pos);
        if (line.rfind("report\t", 0) == 0) reports.push_back(line.substr(7));
        pos = end + 1;
    }
    return reports;
}

// The product's codes and keys; only the configuration file and the sites
// differ between tests.
inline bool InitAccountModule(CAccountModule* account, const std::wstring& configPath, const std::wstring& accountSite,
                              const std::wstring& manageSite, const std::wstring& productPage)
{
    return account->Init(L"OVSysRefitTeluroLy", configPath, L"350", L"098", L"198", L"AbCdEfGhIj0123456789",
                         accountSite, manageSite, productPage, L"198350000", L"AbCdEfGhIj0123456789", L"", L"", L"",
                         L"");
}

// An empty config.ini in the folder and the module's process-wide object,
// released after the test.
class AccountModuleFixture : public testing::Test {
protected:
    void SetUp() override
    {
        WriteText(dir_ / L"config.ini", "");
        account_ = CAccountModule::Instance();
    }
    void TearDown() override { CAccountModule::ResetForTests(); }

    bool InitOnSites(const std::wstring& accountSite, const std::wstring& manageSite, const std::wstring& productPage)
    {
        return InitAccountModule(account_, dir_ / L"config.ini", accountSite, manageSite, productPage);
    }

    TestTempDir dir_;
    CAccountModule* account_ = nullptr;
};

}  // namespace account_test
