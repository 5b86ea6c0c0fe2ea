/*
 * Exercises the process-wide account module through its page addresses, its settings files and its
 * sign-in state. Each test initialises the module once on loopback sites, then compares what it
 * returns with text built from the same sites and the current user id. The JSON inside an address
 * is unescaped and compared as a whole, so the order of its members counts too. State changes such
 * as logging out, starting the reporter or setting the feedback site come between calls, to show
 * that addresses are built from the state at the time of the call.
 */
#include "UI/modules/AccountModule.h"
#include "tests/UI/AccountTestFixture.h"
#include "app/StringUtil.h"
#include "uikit/theme/ThemeName.h"

#include <gtest/gtest.h>

namespace {

using account_test::WriteText;

// The sites end in a slash because the page paths are appended to them directly.
const std::wstring kAccountSite = L"http://127.0.0.1:9/account/";
const std::wstring kFeedbackSite = L"http://127.0.0.1:9/feedback/";

// Percent-decoding of a query value, UTF-8 underneath.
std::wstring Unescape(const std::wstring& text)
{
    // Bytes are gathered first and decoded as UTF-8 only at the end, since one character may be
    // spread over several escapes.
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        // Both hex digits must be present: in "%7B" the test is 2 < 3 and yields "{", while a
        // cut-off "%7" is copied as it stands. Two characters that are not hex make std::stoi
        // throw.
        if (text[i] == L'%' && i + 2 < text.size()) {
            bytes += static_cast<char>(std::stoi(WideToUtf8(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            // Each unescaped character becomes one byte, so this branch expects ASCII.
            bytes += static_cast<char>(text[i]);
        }
    }
    return Utf8ToWide(bytes);
}

class AccountModuleTest : public account_test::AccountModuleFixture {
protected:
    // Returns the result of Init, which is true only for the first call on the module; tests that
    // need the module assert it.
    bool InitModule()
    {
        return InitOnSites(kAccountSite, L"http://127.0.0.1:9/manage/", L"http://127.0.0.1:9/product/");
    }

    // The JSON a page address carries, after the base and the page path.
    static std::wstring JsonOf(const std::wstring& url, const std::wstring& prefix)
    {
        EXPECT_EQ(url.rfind(prefix + L"param=", 0), 0u) << url;
        // Six is the length of "param=". The minimum keeps substr from throwing when the address
        // is shorter than expected, so a wrong address ends as a failed comparison instead of an
        // exception.
        std::wstring query = url.substr(std::min(url.size(), prefix.size() + 6));
        // The value ends at the first raw ampersand, which drops a following "&sign=". Without
        // one, find returns npos and the whole rest is kept.
        query = query.substr(0, query.find(L'&'));
        return Unescape(query);
    }

    // Needs an initialised module. The id is not fixed by the tests, so expected texts are built
    // from what this returns.
    std::wstring UserId() { return account_->GetUser()->GetUserId(); }
};

TEST_F(AccountModuleTest, InitRunsOnceAndSameObjectEachTime)
{
    EXPECT_TRUE(InitModule());
    // A second initialisation is refused, and the checks below still see the values of the first.
    EXPECT_FALSE(InitModule());
    EXPECT_EQ(CAccountModule::Instance(), account_);
    EXPECT_EQ(account_->GetExport(), account_->GetExport());
    EXPECT_EQ(account_->GetAppSiteBase(), kAccountSite);
    // The version is the one the shared fixture passes to Init.
    EXPECT_STREQ(account_->GetDeviceInfo()->GetCurrentVersion(), L"350");
    EXPECT_NE(account_->GetSettings(), nullptr);
    EXPECT_NE(account_->GetServerConfig(), nullptr);
    EXPECT_NE(account_->GetReporter(), nullptr);
}

TEST_F(AccountModuleTest, LoginUrlCarriesTheLoginFlagOnlyForKindsOneToFour)
{
    ASSERT_TRUE(InitModule());
    const std::wstring id = UserId();
    ASSERT_FALSE(id.empty()) << "the device login is the default signed-in state";
    // A null flag means that the loginFlag member must be missing altogether, not present and
    // empty. Kinds 0 and 5 are the neighbours of the valid range, and 8 is the kind of the device
    // login.
    const struct {
        int kind;
        const wchar_t* flag;
    } cases[] = {{0, nullptr}, {1, L"wechat"}, {2, L"phone"}, {3, L"email"}, {4, L"qq"}, {5, nullptr}, {8, nullptr}};
    for (const auto& c : cases) {
        // Members are expected in alphabetical order. Kind 3 gives dev, then loginFlag "email",
        // then theme and u_id; kind 5 goes from dev straight to theme.
        std::wstring expected = L"{\"dev\":\"soui\",";
        if (c.flag) {
            expected += L"\"loginFlag\":\"" + std::wstring(c.flag) + L"\",";
        }
        expected += L"\"theme\":\"default\",\"u_id\":\"" + id + L"\"}";
        EXPECT_EQ(JsonOf(account_->GetLoginUrl(c.kind), kAccountSite + L"UserLogin/DoMergeLoginNew?"), expected)
            << "kind " << c.kind;
    }
}

TEST_F(AccountModuleTest, UserCenterAndAboutFollowTheSignedInState)
{
    ASSERT_TRUE(InitModule());
    const std::wstring id = UserId();
    // Kind 8 is what turns device_login into "1" in the user centre address below.
    ASSERT_STREQ(account_->GetUser()->GetLoginKind(), L"8");
    const std::wstring center = kAccountSite + L"Index/UserLogin/UserCenterMid?";
    EXPECT_EQ(JsonOf(account_->GetUserCenterUrl(), center),
              L"{\"dev\":\"soui\",\"device_login\":\"1\",\"theme\":\"default\",\"u_id\":\"" + id + L"\"}");
    EXPECT_EQ(JsonOf(account_->GetAboutUrl(), kAccountSite + L"Index/UserLogin/About?"),
              L"{\"dev\":\"soui\",\"theme\":\"default\",\"u_id\":\"" + id + L"\"}");

    // After logging out, u_id stays in the JSON with an empty value and device_login becomes "0".
    account_->GetUser()->Logout();
    EXPECT_EQ(JsonOf(account_->GetUserCenterUrl(), center),
              L"{\"dev\":\"soui\",\"device_login\":\"0\",\"theme\":\"default\",\"u_id\":\"\"}");
    // The login flag follows the argument alone, so it is there for a signed-out user as well.
    EXPECT_EQ(JsonOf(account_->GetLoginUrl(2), kAccountSite + L"UserLogin/DoMergeLoginNew?"),
              L"{\"dev\":\"soui\",\"loginFlag\":\"phone\",\"theme\":\"default\",\"u_id\":\"\"}");
}

TEST_F(AccountModuleTest, FeedbackUrlIsSignedOnTheFeedbackSiteWithEscapedValues)
{
    ASSERT_TRUE(InitModule());
    EXPECT_EQ(account_->GetFeedbackUrl(), L"") << "no feedback site set yet";
    account_->SetFeedbackSite(kFeedbackSite, L"0123456789abcdefghijABCDEFGH");
    const std::wstring prefix = kFeedbackSite + L"QuestionAdvice/questionAdvice?";
    const std::wstring id = UserId();

    const std::wstring url = account_->GetFeedbackUrl();
    // This page has its own member order, with u_id first. Until the reporter is started,
    // session_id carries the placeholder "isNothing".
    EXPECT_EQ(JsonOf(url, prefix),
              L"{\"u_id\":\"" + id + L"\",\"theme\":\"default\",\"dev\":\"soui\",\"session_id\":\"isNothing\"}");
    EXPECT_NE(url.find(L"&sign="), std::wstring::npos);

    account_->GetReporter()->Start();
    const std::wstring session = account_->GetReporter()->GetSessionId();
    ASSERT_FALSE(session.empty());
    // ThemeName is shared by the whole process, so it is put back as soon as the address is built
    // and before the comparison.
    const std::wstring saved = ThemeName;
    ThemeName = L"da\"rk\\";
    const std::wstring json = JsonOf(account_->GetFeedbackUrl(), prefix);
    ThemeName = saved;
    EXPECT_EQ(json,
              L"{\"u_id\":\"" + id + L"\",\"theme\":\"da\\\"rk\\\\\",\"dev\":\"soui\",\"session_id\":\"" + session +
                  L"\"}");
}

TEST_F(AccountModuleTest, StartUpTakesTheSitesKeyAndSaltFromTheServiceSettings)
{
    // The settings hold narrow strings, and the module hands the sites back as wide ones. The
    // paths differ from those of the other tests, so a value from elsewhere would be noticed.
    ServiceSettings settings;
    settings.accountSite = "http://127.0.0.1:9/acct/";
    settings.manageSite = "http://127.0.0.1:9/mgmt/";
    settings.productPage = "http://127.0.0.1:9/page/product/";
    settings.feedbackSite = "http://127.0.0.1:9/fb/";
    settings.signingSalt = "0123456789abcdefghijABCDEFGH";
    settings.applicationKey = "ABCDEFGHIJ0123456789";
    ASSERT_TRUE(account_->InitFromSettings(dir_ / L"config.ini", settings));
    EXPECT_EQ(account_->GetAppSiteBase(), L"http://127.0.0.1:9/acct/");
    EXPECT_EQ(account_->GetConfigPath(), dir_ / L"config.ini");
    EXPECT_STREQ(account_->GetDeviceInfo()->GetCurrentVersion(), L"350");
    // The once-only rule holds for this way of initialising too, even with the same arguments.
    EXPECT_FALSE(account_->InitFromSettings(dir_ / L"config.ini", settings));

    // The feedback site is set by a call of its own, which takes both the address and the signing
    // salt from the settings.
    account_->SetFeedbackSite(settings);
    EXPECT_EQ(account_->GetFeedbackSite(), L"http://127.0.0.1:9/fb/");
    const std::wstring url = account_->GetFeedbackUrl();
    EXPECT_EQ(url.rfind(L"http://127.0.0.1:9/fb/QuestionAdvice/questionAdvice?", 0), 0u) << url;
    EXPECT_NE(url.find(L"&sign="), std::wstring::npos);
}

TEST_F(AccountModuleTest, SettingsAndServerSettingsComeFromTheirFiles)
{
    // Both files are written before Init, into the folder that also holds config.ini.
    WriteText(dir_ / L"vip_local.ini", "[Local]\r\nDevToolPath=C:\\tools\\devtools\r\nRunListKeyIndex=2\r\n");
    WriteText(dir_ / L"vip_server.ini",
              "[Server]\r\njcurl=http://127.0.0.1:9/guide\r\nReportSwitch=1\r\nLatestVersion=351\r\n");
    ASSERT_TRUE(InitModule());
    IAccountSettings* settings = account_->GetSettings();
    EXPECT_STREQ(settings->GetString(L"DevToolPath"), L"C:\\tools\\devtools");
    // A missing key gives an empty string rather than a null pointer, as the server settings do
    // further down.
    EXPECT_STREQ(settings->GetText(L"missing"), L"");
    // A number written through the interface can be read back at once from the same object.
    settings->SetNumber(L"LastShowTransferTipTimeStamp", 1766000000LL);
    EXPECT_EQ(settings->GetNumber(L"LastShowTransferTipTimeStamp"), 1766000000LL);

    IAccountServerConfig* server = account_->GetServerConfig();
    EXPECT_STREQ(server->GetValue(L"jcurl"), L"http://127.0.0.1:9/guide");
    EXPECT_STREQ(server->GetValue(L"Toolbox"), L"");
    EXPECT_STREQ(server->GetReportSwitch(), L"1");
    EXPECT_STREQ(server->GetLatestVersion(), L"351");
    EXPECT_STREQ(server->GetProductSite(), L"");
}

TEST_F(AccountModuleTest, RefreshLoginSignsInAgainOnlyWithASavedLogin)
{
    ASSERT_TRUE(InitModule());
    IAccountUser* user = account_->GetUser();

    // The device login has already signed the user in, so without this logout the refresh would
    // have nothing to show.
    user->Logout();
    account_->RefreshLogin();
    EXPECT_FALSE(user->IsLoggedIn()) << "no saved login: nothing to refresh";

    // A stored record is enough for CheckSavedLogin to be true, and the same RefreshLogin call
    // that did nothing above now signs in.
    account_->GetSettings()->SetSavedLogin(L"saved-record");
    EXPECT_TRUE(account_->CheckSavedLogin());
    account_->RefreshLogin();
    EXPECT_TRUE(user->IsLoggedIn());
    EXPECT_STRNE(user->GetUserId(), L"");
}

}  // namespace
