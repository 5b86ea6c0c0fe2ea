/*
 * Checks how request parameters are signed and turned into query text, first against fixed digests
 * and then by computing the signature again from the finished parameters. The signing functions
 * take the salt, the key and the account facts from process-wide settings, so the fixture installs
 * known values before each test and puts the defaults back afterwards. Two ways of adding the
 * common parameters are covered, one returning a signed copy and one changing the caller's
 * collection. The last test follows a server setting through the account callback into the
 * download path.
 */
#include "BLL/RequestSigning.h"

#include "BLL/probes/MachineCode.h"
#include "BLL/ServiceAccount.h"
#include "app/ServiceSettings.h"
#include "app/StringUtil.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

// Demo constants: the emulator's demo fixture holds the same ones.
constexpr char kSalt[] = "0123456789abcdefghijABCDEFGH";
// Only the query form appends this key; the JSON form is signed with the salt instead.
constexpr char kKey[] = "ABCDEFGHIJ0123456789";
constexpr char kMid[] = "0f1e2d3c-4b5a6978-8796a5b4-c3d2e1f0";
// A fixed nonce of 32 letters and digits, the form IsNonce accepts. A fresh one would change the
// digests below on each run.
constexpr char kNonce[] = "Ab3dEf6hIj9kLm2nOp5qRs8tUv1wXy4z";

class RequestSigning : public testing::Test {
protected:
    void SetUp() override
    {
        ServiceSettings s;
        s.signingSalt = kSalt;
        s.applicationKey = kKey;
        SetServiceSettings(s);
        ServiceAccount account;
        account.machineId = [] { return std::wstring(L"acct-machine"); };
        account.versionInfo = [] { return std::wstring(L"3.5.0.0_198"); };
        // Captures this, so the callback reads speed_ at the time of the call and a test can
        // change it without installing the account again.
        account.serverValue = [this](const std::wstring& key) { return key == L"ThunderDownloadSpeed" ? speed_ : L""; };
        SetServiceAccount(account);
    }
    void TearDown() override
    {
        // Both are shared by the whole process. The account has to go as well because its callback
        // points into this fixture object, which is destroyed after the test.
        SetServiceSettings(DefaultServiceSettings());
        SetServiceAccount({});
    }

    std::wstring speed_;
};

// regex_match covers the whole text, so 31 or 33 characters fail, as does a nonce with a dash.
bool IsNonce(const std::string& text)
{
    return std::regex_match(text, std::regex("[A-Za-z0-9]{32}"));
}

}  // namespace

TEST_F(RequestSigning, FixedVectorsOfBothForms)
{
    // Listed out of order on purpose: the signing text must come out sorted by name, from dev to
    // version_information, whatever the order here.
    const async_http_client::Parameters catalogue = {{"dev", "soui"},
                                                     {"theme", "default"},
                                                     {"version_information", "198350001"},
                                                     {"m_id", kMid},
                                                     {"nonce_str", kNonce}};
    EXPECT_EQ(JsonSigningText(catalogue),
              std::string("{\"dev\":\"soui\",\"m_id\":\"") + kMid + "\",\"nonce_str\":\"" + kNonce +
                  "\",\"theme\":\"default\",\"version_information\":\"198350001\"}");
    // The digest is a constant, not computed by the test, so a change in sorting, escaping, salt
    // placement or letter case shows here even if the signing code still agrees with itself.
    EXPECT_EQ(SignJsonParams(catalogue), "95729055F56A0AA27F4A7477DE7DF68C");

    const async_http_client::Parameters token = {
        {"version_information", "3.5.0.0_198"}, {"nonce_str", kNonce}, {"m_id", kMid}};
    EXPECT_EQ(SignQueryParams(token), "ABA28D19A46718FC1D1339682CCB8C06");
    // a=1, b=2: "a=1&b=2&key=" and the key.
    EXPECT_EQ(SignQueryParams({{"b", "2"}, {"a", "1"}}), Md5HexOfString("a=1&b=2&key=ABCDEFGHIJ0123456789", false));

    // A quotation mark is signed in its escaped JSON form.
    EXPECT_EQ(JsonSigningText({{"a", "say \"hi\""}}), "{\"a\":\"say \\\"hi\\\"\"}");
    EXPECT_EQ(SignJsonParams({{"a", "say \"hi\""}}), "E3A3274A2A4661398F70D98F49A37671");
}

TEST_F(RequestSigning, InsertionOrderDoesNotMatterAndOneByteChangesTheDigest)
{
    async_http_client::Parameters forward;
    async_http_client::Parameters backward;
    const std::pair<std::string, std::string> pairs[] = {{"a", "1"}, {"m", "x"}, {"z", "9"}};
    for (const auto& p : pairs) forward.insert(p);
    // Inserts the same pairs from last to first; equal digests then show that the order of
    // insertion leaves no trace.
    for (auto it = std::rbegin(pairs); it != std::rend(pairs); ++it) backward.insert(*it);
    EXPECT_EQ(SignJsonParams(forward), SignJsonParams(backward));
    EXPECT_EQ(SignJsonParams(forward), SignJsonParams(forward));
    async_http_client::Parameters changed = forward;
    changed["z"] = "8";
    EXPECT_NE(SignJsonParams(changed), SignJsonParams(forward));
    EXPECT_NE(SignJsonParamsWithSalt(forward, std::string(kSalt) + "x"), SignJsonParams(forward));
}

TEST_F(RequestSigning, CommonParamsOverwriteTheCallersIdentityAndSignTheCopy)
{
    const async_http_client::Parameters mine = {{"dev", "soui"}, {"m_id", "forged"}, {"sign", "old"}};
    const async_http_client::Parameters a = AddSignedCommonParams(mine);
    const async_http_client::Parameters b = AddSignedCommonParams(mine);
    EXPECT_EQ(mine.at("m_id"), "forged");  // the caller's collection is left alone
    EXPECT_EQ(a.at("m_id"), WideToUtf8(GetMachineCode()));
    // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
    // value may vary.
    EXPECT_EQ(a.at("version_information").rfind("198350", 0), 0u) << a.at("version_information");
    EXPECT_TRUE(IsNonce(a.at("nonce_str")));
    EXPECT_NE(a.at("nonce_str"), b.at("nonce_str"));
    // The signature covers everything except itself. Were the caller's "old" sign part of the
    // signed text, this second computation would give another digest.
    async_http_client::Parameters unsigned_copy = a;
    unsigned_copy.erase("sign");
    EXPECT_EQ(a.at("sign"), SignJsonParamsWithSalt(unsigned_copy, kSalt));
}

TEST_F(RequestSigning, AccountParamsComeFromTheAccountModule)
{
    async_http_client::Parameters p = {{"val", "boot"}, {"m_id", "forged"}, {"version_information", "x"}};
    // Changes p in place, unlike AddSignedCommonParams, and takes the machine id from the account
    // callback instead of GetMachineCode. Values the caller had set for both identity members are
    // overwritten.
    AddSignedAccountParams(p);
    EXPECT_EQ(p.at("m_id"), "acct-machine");
    EXPECT_EQ(p.at("version_information"), "3.5.0.0_198");
    EXPECT_TRUE(IsNonce(p.at("nonce_str")));
    async_http_client::Parameters unsigned_copy = p;
    unsigned_copy.erase("sign");
    EXPECT_EQ(p.at("sign"), SignJsonParamsWithSalt(unsigned_copy, kSalt));
}

TEST_F(RequestSigning, QueryTextEncodesValuesSoNoneCanAddAParameter)
{
    EXPECT_EQ(BuildQueryString({}), "");
    EXPECT_EQ(BuildQueryString({{"theme", "default"}, {"dev", "soui"}}), "dev=soui&theme=default");
    // A "sid" of config.ini once went out raw; "&", "=" and "#" are now data.
    EXPECT_EQ(BuildQueryString({{"version_information", "198350a&m_id=x#y"}}),
              "version_information=198350a%26m_id%3Dx%23y");
}

TEST_F(RequestSigning, CdnPathTakesOnlyTheKnownSegments)
{
    // The comparison ignores case but needs the whole segment: one trailing blank is enough to get
    // the default path, as are an empty setting and one with a slash.
    const struct {
        const wchar_t* setting;
        const wchar_t* path;
    } cases[] = {
        {L"downs-win-ue30xd", L"/downs-win-ue30xd"},
        {L"DOWNS-WIN-XGZKYA", L"/DOWNS-WIN-XGZKYA"},  // kept as received
        {L"downs-win-0pqjmd", L"/downs-win-0pqjmd"},
        {L"downs-win-ue30xd ", L"/downs-win-ph9dhk"},
        {L"downs-win", L"/downs-win-ph9dhk"},
        {L"../evil", L"/downs-win-ph9dhk"},
        {L"", L"/downs-win-ph9dhk"},
    };
    for (const auto& c : cases) {
        speed_ = c.setting;
        EXPECT_EQ(GetDownloadCdnPath(), c.path) << WideToUtf8(c.setting);
    }
}
