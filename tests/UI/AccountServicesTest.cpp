// The account module's server settings from the local service emulator, and
// the load-failure report of web pages, against our stand-in of the module.
#include "UI/modules/AccountModule.h"
#include "UI/modules/AccountPageServices.h"
#include "tests/UI/AccountTestFixture.h"
#include "app/Base64Ex.h"
#include "tests/service/TestService.h"
#include "UI/modules/WebPageLoadReport.h"

#include <gtest/gtest.h>

namespace {

using account_test::ReadText;
using account_test::WriteText;

// Widens byte by byte without decoding, which is right for ASCII only; the addresses passed here
// are ASCII.
std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

class AccountServicesTest : public account_test::AccountModuleFixture {
protected:
    // Puts all three sites on the local emulator, so the requests of the module can be answered
    // and counted.
    bool InitModule()
    {
        return InitOnSites(Wide(test_service::HttpUrl("/acct/")), Wide(test_service::HttpUrl("/mgmt/")),
                           Wide(test_service::HttpUrl("/page/")));
    }
};

TEST_F(AccountServicesTest, ServerSettingsComeFromTheEmulatorOverTheFile)
{
    WriteText(dir_ / L"vip_server.ini", "[Server]\r\nLatestVersion=351\r\njcurl=http://127.0.0.1:9/guide\r\n");
    // The page overrides LatestVersion from 351 to 352, adds Toolbox and is silent on jcurl.
    // Blanks around the equals sign are dropped, and a line without one does not make the load
    // fail.
    test_service::SetPage("/mgmt/standin/config", "LatestVersion = 352\nToolbox=1\nnot a setting\n");
    ASSERT_TRUE(InitModule());
    IAccountServerConfig* server = account_->GetServerConfig();
    // The site and the switch are set before loading, because LoadServerConfig uses both. The
    // request goes to standin/config below this site.
    account_->GetExport()->SetManageSite(Wide(test_service::HttpUrl("/mgmt/")).c_str(), 0);
    server->EnableServerConfig(true);
    ASSERT_TRUE(server->LoadServerConfig(account_->GetWebHelper()->GetContextValue(0)));
    EXPECT_STREQ(server->GetLatestVersion(), L"352");
    EXPECT_STREQ(server->GetValue(L"Toolbox"), L"1");
    EXPECT_STREQ(server->GetValue(L"jcurl"), L"http://127.0.0.1:9/guide") << "the file answers the rest";
    EXPECT_EQ(test_service::RequestsFor("/mgmt/standin/config").size(), 1u);

    // Switched off: the file alone, and no request.
    server->EnableServerConfig(false);
    EXPECT_TRUE(server->LoadServerConfig(0));
    EXPECT_STREQ(server->GetLatestVersion(), L"351");
    // Toolbox came from the page alone, so its disappearance shows that the values of the earlier
    // load are not kept.
    EXPECT_STREQ(server->GetValue(L"Toolbox"), L"");
    // The count covers the whole test, so it stays at one if the second load sent nothing.
    EXPECT_EQ(test_service::RequestsFor("/mgmt/standin/config").size(), 1u);
}

TEST_F(AccountServicesTest, UnreachableEmulatorLeavesTheFile)
{
    // With the emulator out of reach, ConfigLoaded=0 makes the load return false, yet the other
    // values of the file can still be read.
    WriteText(dir_ / L"vip_server.ini", "[Server]\r\nLatestVersion=351\r\nConfigLoaded=0\r\n");
    ASSERT_TRUE(InitModule());
    IAccountServerConfig* server = account_->GetServerConfig();
    account_->GetExport()->SetManageSite(Wide(test_service::RefusedUrl("/mgmt/")).c_str(), 0);
    EXPECT_FALSE(server->LoadServerConfig(0)) << "the file says the settings did not load";
    EXPECT_STREQ(server->GetLatestVersion(), L"351");
}

// The address is cut at "?" or "#" before it is encoded, so the first three cases share one Base64
// text. An empty address still gives the full JSON, with an empty url.
TEST(WebPageLoadFailJson, CarriesTheAddressWithoutItsQuery)
{
    const std::string address = "http://127.0.0.1:9/acct/Index/UserLogin/About";
    const std::string b64 = Base64Encode(address.data(), address.size());
    const struct {
        std::wstring url;
        std::string base64;
    } cases[] = {
        {Wide(address) + L"?param=%7B%22session_id%22%3A%22s-1%22%7D", b64},
        {Wide(address) + L"#top", b64},
        {Wide(address), b64},
        {L"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WebPageLoadFailJson(c.url),
                  "{\"button\":\"\",\"ext_data\":{\"describe\":\"load_web_page_fail\","
                  "\"url\":\"" +
                      c.base64 + "\"},\"type\":\"process\",\"window\":\"\"}");
    }
}

TEST_F(AccountServicesTest, LoadFailureIsReportedOnlyWhenTheSwitchIsOne)
{
    ASSERT_TRUE(InitModule());
    // The file is rewritten before each call while the module stays initialised, so the switch has
    // to be read afresh for every report. Neither "0" nor "yes" counts as on.
    for (const char* value : {"0", "1 ", "1", "yes"}) {
        WriteText(dir_ / L"vip_server.ini", std::string("[Server]\r\nReportSwitch=") + value + "\r\n");
        ReportWebPageLoadFail(L"http://127.0.0.1:9/acct/page?session=secret");
    }
    const std::string log = ReadText(dir_ / L"vip_events.log");
    // GetPrivateProfileString drops the trailing blank of "1 ": two reports.
    const std::string line = "report\t3\t" + WebPageLoadFailJson(L"http://127.0.0.1:9/acct/page") + "\n";
    // Comparing the whole log also rules out events of other kinds, and the next check shows that
    // the query of the address was not written.
    EXPECT_EQ(log, line + line);
    EXPECT_EQ(log.find("secret"), std::string::npos);
}

TEST_F(AccountServicesTest, PageServicesBuildTheRegistrationPageOnTheApplicationSite)
{
    ASSERT_TRUE(InitModule());
    CAccountPageServices services;
    EXPECT_EQ(services.GetAppSiteBase(), Wide(test_service::HttpUrl("/acct/")));
    // The page path already ends in "?", so the parameters follow it directly.
    const std::wstring url = services.GetRegisterUrl(L"Index/UserLogin/DoRegister?");
    EXPECT_EQ(url.rfind(Wide(test_service::HttpUrl("/acct/Index/UserLogin/DoRegister?param=")), 0), 0u) << url;
    // In the escaped text %22 is a quote and %3A a colon, so this looks for "u_id":"".
    EXPECT_NE(url.find(L"%22u_id%22%3A%22%22"), std::wstring::npos) << "nobody signed in: " << url;
    // The about page has to be the same through the services object as from the module itself.
    EXPECT_EQ(services.GetAboutUrl(), account_->GetAboutUrl());
}

}  // namespace
