// The texts that service requests and the identifier file carry, checked
// without a server: driver-list body, identifier file, download-log report,
// header values, image matching.
#include "BLL/DownloadLogHelper.h"
#include "BLL/DriverList.h"
#include "BLL/ImageMatching.h"
#include "BLL/InstallSystemConfig.h"
#include "BLL/ServiceAccount.h"
#include "app/ServiceSettings.h"
#include "app/StringUtil.h"

#include "tests/app/TestTempDir.h"
#include "tests/fakes/TestScratch.h"
#include "tests/service/TestService.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// The download-log test pins a literal signature that was worked out from kKey, kMid and kNonce,
// so changing one of those three breaks that line. kSalt can change freely: the driver-list test
// hashes its own expected signature with it.
constexpr char kSalt[] = "0123456789abcdefghijABCDEFGH";
constexpr char kKey[] = "ABCDEFGHIJ0123456789";
constexpr char kMid[] = "0f1e2d3c-4b5a6978-8796a5b4-c3d2e1f0";
constexpr char kNonce[] = "Ab3dEf6hIj9kLm2nOp5qRs8tUv1wXy4z";

// nlohmann::json keeps object members in a sorted map, so the names come back in name order
// whatever their order in the parsed text. A comparison with this result checks which members
// exist, not how they were laid out.
std::vector<std::string> Keys(const nlohmann::json& object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

}  // namespace

// --- driver list -----------------------------------------------------------

TEST(DriverListBody, MembersInNameOrderAndOnlyTheFourIdentityMembersSigned)
{
    // The machine id goes in as wide text but comes out as UTF-8 in the body, so the expected
    // strings below can use kMid directly.
    DriverQuery query(Utf8ToWide(kMid), L"3.5.0.0_198");
    ASSERT_TRUE(query.SetSystem(L"10.0x64"));
    query.hardware_ids = {L"PCI\\VEN_8086&DEV_15BC", L"USB\\VID_0BDA"};
    const std::string body = BuildDriverListBody(query, kNonce, kSalt);
    // The signed text is itself a compact JSON object in name order: the body without device_arr
    // and sign. A space or a swapped member here would give another hash.
    const std::string signedText = std::string("{\"m_id\":\"") + kMid + "\",\"nonce_str\":\"" + kNonce +
        "\",\"system\":\"10.0x64\",\"version_information\":\"3.5.0.0_198\"}";
    // The salt follows the closing brace directly, with no separator, before the MD5 is taken.
    const std::string sign = Md5HexOfString((signedText + kSalt).c_str(), false);
    // The ids are merged into one device entry whose compatible_ids and id stay empty but present.
    // Each backslash of a hardware id is doubled by JSON, which takes four in this literal.
    EXPECT_EQ(body,
              std::string("{\"device_arr\":[{\"compatible_ids\":[],\"hardware_ids\":[\"PCI\\\\VEN_8086&DEV_15BC\","
                          "\"USB\\\\VID_0BDA\"],\"id\":\"\"}],\"m_id\":\"") +
                  kMid + "\",\"nonce_str\":\"" + kNonce + "\",\"sign\":\"" + sign +
                  "\",\"system\":\"10.0x64\",\"version_information\":\"3.5.0.0_198\"}");

    // The device array is not signed; the system is.
    DriverQuery other = query;
    // Without hardware ids the array still holds its one entry, now with two empty lists; it does
    // not become an empty array.
    other.hardware_ids = {};
    const auto signOf = [](const std::string& text) { return nlohmann::json::parse(text).at("sign"); };
    const nlohmann::json empty = nlohmann::json::parse(BuildDriverListBody(other, kNonce, kSalt));
    EXPECT_EQ(empty.at("sign"), sign);
    EXPECT_EQ(empty.at("device_arr"), nlohmann::json::parse(R"([{"compatible_ids":[],"hardware_ids":[],"id":""}])"));
    // A refused key would leave the old system in place and the signature equal, so the comparison
    // below only means something if this call succeeds.
    ASSERT_TRUE(other.SetSystem(L"6.1x86"));
    EXPECT_NE(signOf(BuildDriverListBody(other, kNonce, kSalt)), sign);
}

TEST(DriverListBody, SystemKeyMustMatchExactly)
{
    // The query starts with an empty system, and a refused key must leave it so. The bad keys
    // differ from accepted ones by letter case, a trailing space, a missing ".0" or a missing
    // architecture.
    DriverQuery query(L"m", L"v");
    for (const wchar_t* bad : {L"10.0X64", L"10.0x64 ", L"10x64", L"", L"6.1"}) {
        EXPECT_FALSE(query.SetSystem(bad)) << WideToUtf8(bad);
        EXPECT_EQ(query.system, L"");
    }
    EXPECT_TRUE(query.SetSystem(L"6.1x86"));
    // Refusal does not clear an earlier accepted value: the query still holds 6.1x86 afterwards.
    EXPECT_FALSE(query.SetSystem(L"6.1X64"));
    EXPECT_EQ(query.system, L"6.1x86");
}

// --- identifier file -------------------------------------------------------

TEST(InstallIdentifier, CodeMappings)
{
    // The three mappings share one signature, so one table of function pointers covers them. They
    // ignore letter case but do not trim, so "iso " gives 0, the code for a text that is not
    // recognised. A bare "x64" is also 0, since the 64-bit name expected here is "amdx64".
    const struct {
        int (*map)(const std::string&);
        const char* text;
        int code;
    } cases[] = {
        {GetArchType, "amdx64", 2},
        {GetArchType, "AMDX64", 2},
        {GetArchType, "x86", 1},
        {GetArchType, "X86", 1},
        {GetArchType, "x64", 0},
        {GetArchType, "", 0},
        {GetSystemFileType, "ISO", 1},
        {GetSystemFileType, "esd", 2},
        {GetSystemFileType, "wim", 0},
        {GetSystemFileType, "iso ", 0},
        {GetInstallSystemType, "Win11", 3},
        {GetInstallSystemType, "win10", 2},
        {GetInstallSystemType, "WIN7", 1},
        {GetInstallSystemType, "win8", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.map(c.text), c.code) << c.text;
}

TEST(InstallIdentifier, FileIsBase64OfOneCompactObjectWithRawUtf8)
{
    InstallSystemConfig c;
    c.Guid = L"2C1B5A3E-0D4F-4E6A-9B7C-112233445566";
    c.ArchType = 2;
    c.ImageIndex = 4;
    c.SystemVersion = 22631;
    c.SystemFileType = 2;
    c.InstallSystemType = 3;
    c.WinPERunType = 1;
    c.SystemDisplayName = L"win11";
    c.VersionDisplayName = L"Windows 11 专业版 \"23H2\"";
    c.ImagePath = L"d41d8cd98f00b204e9800998ecf8427e.esd";
    c.ProductSellID = L"001";

    TestTempDir dir;
    const std::wstring path = dir / L"identifier";
    ASSERT_TRUE(WriteInstallConfigFile(path + L"\\", c));  // the trailing backslash is dropped
    const std::string file = ov_test::ReadFileBytes(path);
    // The first byte is read below, so an empty file has to end the test here.
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.find_first_of("\r\n"), std::string::npos);
    // The cast matters where char is signed: 0xEF would otherwise be read as a negative number and
    // never equal the constant, so the check could not fail.
    EXPECT_NE(static_cast<unsigned char>(file[0]), 0xEF);  // no byte-order mark
    const std::string json = test_service::Base64Decode(file);
    EXPECT_EQ(json, SerializeInstallSystemConfig(c));
    // Members stand in name order, not in the order the fields were set above, and numbers stay
    // bare while the texts are quoted.
    EXPECT_EQ(json,
              "{\"ArchType\":2,\"Guid\":\"2C1B5A3E-0D4F-4E6A-9B7C-112233445566\",\"ImageIndex\":4,"
              "\"ImagePath\":\"d41d8cd98f00b204e9800998ecf8427e.esd\",\"InstallSystemType\":3,"
              "\"ProductSellID\":\"001\",\"SystemDisplayName\":\"win11\",\"SystemFileType\":2,"
              "\"SystemVersion\":22631,\"VersionDisplayName\":\"Windows 11 \xE4\xB8\x93\xE4\xB8\x9A\xE7\x89\x88 "
              "\\\"23H2\\\"\",\"WinPERunType\":1}");

    // A second write replaces the first; a missing folder writes nothing.
    c.WinPERunType = 2;
    // This time the path has no trailing backslash, yet it must reach the same file. Content
    // appended to the first write would not decode to a single object.
    ASSERT_TRUE(WriteInstallConfigFile(path, c));
    EXPECT_EQ(nlohmann::json::parse(test_service::Base64Decode(ov_test::ReadFileBytes(path))).at("WinPERunType"), 2);
    // The writer does not create folders; it returns false and leaves the disk as it was.
    EXPECT_FALSE(WriteInstallConfigFile(dir / L"missing\\identifier", c));
    EXPECT_FALSE(std::filesystem::exists(dir / L"missing"));
}

// A text with half a surrogate pair cannot be encoded: nothing is written,
// and the file of an earlier write stays as it was.
TEST(InstallIdentifier, TextsThatCannotBeEncodedWriteNothing)
{
    TestTempDir dir;
    const std::wstring path = dir / L"identifier";
    InstallSystemConfig good;
    // On Windows wchar_t is 16 bits, so this character needs two units: 0x20BB7 less 0x10000 is
    // 0x10BB7, whose upper ten bits give D842 and lower ten DFB7. It shows that surrogates are
    // accepted when properly paired.
    good.VersionDisplayName = L"Windows 11 \xD842\xDFB7";  // a whole pair (U+20BB7)
    ASSERT_TRUE(WriteInstallConfigFile(path, good));
    const std::string before = ov_test::ReadFileBytes(path);
    const struct {
        const char* what;
        // A member pointer lets each row name the field it spoils, so one loop can run the same
        // checks on different fields.
        std::wstring InstallSystemConfig::*field;
        std::wstring text;
    } cases[] = {
        {"a high half alone", &InstallSystemConfig::SystemDisplayName, L"win\xD842"},
        {"a low half alone", &InstallSystemConfig::VersionDisplayName, L"\xDFB7 Pro"},
        {"halves in the wrong order", &InstallSystemConfig::ImagePath, L"\xDFB7\xD842.iso"},
        {"in the guid", &InstallSystemConfig::Guid, L"{\xD800}"},
        {"in the sales id", &InstallSystemConfig::ProductSellID, L"00\xDC00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from the good settings leaves one faulty field per case, so a refusal can only
        // come from that field.
        InstallSystemConfig bad = good;
        bad.*c.field = c.text;
        EXPECT_FALSE(WriteInstallConfigFile(path, bad));
        EXPECT_EQ(ov_test::ReadFileBytes(path), before);
        // A path with no earlier file checks the other half of the rule: a refused write must not
        // leave an empty or partial file behind.
        EXPECT_FALSE(WriteInstallConfigFile(dir / L"fresh", bad));
        EXPECT_FALSE(std::filesystem::exists(dir / L"fresh"));
    }
}

// --- download log and headers ----------------------------------------------

TEST(DownloadLogReport, DataTextAndSignature)
{
    // The values 1 and 2 come out as start_time and end_time, 200 as status, and both sizes are
    // 10.
    DownloadLogRecord r{"http://127.0.0.1:8080/res/boot.sdi", "http", 10, 1, 2, 10, 200};
    const std::string data = BuildDownloadLogData(r, kMid, kNonce);
    EXPECT_EQ(data,
              std::string("{\"download_mode\":\"http\",\"downloaded_size\":\"10\",\"end_time\":\"2\","
                          "\"file_size\":\"10\",\"file_url\":\"http://127.0.0.1:8080/res/boot.sdi\","
                          "\"m_id\":\"") +
                  kMid + "\",\"nonce_str\":\"" + kNonce + "\",\"start_time\":\"1\",\"status\":\"200\"}");
    // The finished data text is passed in and embedded as a JSON string, not as a nested object.
    // Its quotes are escaped on the way and parsing restores them, which is why it can be compared
    // with data unchanged.
    const nlohmann::json body = nlohmann::json::parse(BuildDownloadLogBody(data, "3.5.0.0_198", kKey));
    EXPECT_EQ(Keys(body), (std::vector<std::string>{"data", "sign", "source_sys"}));
    EXPECT_EQ(body.at("data"), data);  // the exact text signed is the text sent
    // A fixed value rather than one computed here, so a change to the signing recipe, the key or
    // the member order of the data text shows up as a failure.
    EXPECT_EQ(body.at("sign"), "DB8127892A1A9105D1863BC819C410F3");
    EXPECT_EQ(body.at("source_sys"), "3.5.0.0_198");

    // Every value is a string, a negative status too; another nonce, another sign.
    r.status = -1;
    const nlohmann::json negative = nlohmann::json::parse(BuildDownloadLogData(r, kMid, "Zz"));
    EXPECT_EQ(negative.at("status"), "-1");
    // Iterating over a JSON object yields its member values, so this covers numbers such as sizes
    // and times as well as the status.
    for (const auto& member : negative) EXPECT_TRUE(member.is_string());
    EXPECT_NE(nlohmann::json::parse(BuildDownloadLogBody(negative.dump(), "v", kKey)).at("sign"), body.at("sign"));
}

TEST(ServiceHeaders, UserAgentAndTokenByTheHostRule)
{
    std::wstring ua;
    ServiceAccount account;
    // The callback holds ua by reference, so the loop below changes the user agent by assigning to
    // ua, without installing the account again. For keys other than the two named it returns an
    // empty text.
    account.serverValue = [&ua](const std::wstring& key) {
        return key == L"downloadUA" ? ua : key == L"downloadToken" ? std::wstring(L"tok-1") : std::wstring();
    };
    SetServiceAccount(account);
    ServiceSettings s;
    // The host is listed without a port and still matches a URL on port 1.
    s.tokenHosts = {"localhost"};
    SetServiceSettings(s);

    const std::string prefix = kServiceUserAgentPrefix;
    EXPECT_EQ(prefix.size(), 115u);
    // The prefix ends in a space, so the configured user agent is appended without a separator,
    // and an empty one leaves the prefix alone.
    EXPECT_EQ(prefix.substr(prefix.size() - 13), "Safari/537.3 ");

    const struct {
        const wchar_t* ua;
        const char* url;
        std::string userAgent;
        // The token needs both https and a listed host: plain http to localhost goes without it,
        // and so does https to other.test.
        bool token;
    } cases[] = {
        {L"", "https://localhost:1/files/a", prefix, true},
        {L"OVSysRefit/3.5", "https://localhost:1/files/a", prefix + "OVSysRefit/3.5", true},
        {L"X", "http://localhost:1/files/a", prefix + "X", false},
        {L"X", "https://other.test/files/a", prefix + "X", false},
    };
    for (const auto& c : cases) {
        ua = c.ua;
        const async_http_client::Headers h = MakeServiceRequestHeaders(c.url);
        // The iterator from find is dereferenced next, so a missing header has to stop the test
        // first.
        ASSERT_EQ(h.count("User-Agent"), 1u);
        EXPECT_EQ(h.find("User-Agent")->second, c.userAgent);
        EXPECT_EQ(h.count("X-Korrin-Token"), c.token ? 1u : 0u) << c.url;
        if (c.token) {
            EXPECT_EQ(h.find("X-Korrin-Token")->second, "tok-1");
        }
    }
    // The installed callback refers to the local ua, so it has to be replaced before this function
    // returns. Account and settings are shared by the process, and later tests would otherwise
    // inherit these.
    SetServiceAccount({});
    SetServiceSettings(DefaultServiceSettings());
}

// --- image matching --------------------------------------------------------

TEST(ImageMatching, NormalisationAndProfileTexts)
{
    EXPECT_EQ(NormalizeImageName("Windows 10 Pro (x64)"), "win10prox64");
    EXPECT_EQ(NormalizeImageName("Win_11-23H2.ISO"), "win1123h2iso");
    // Brackets, slashes, plus, comma, tab and spaces are dropped, while * ^ : @ stay. "windows"
    // shrinks to "win" at each occurrence, even when two stand together.
    EXPECT_EQ(NormalizeImageName("WINDOWSwindows {a}[b]\\c/d+e,f\t*^:@"), "winwinabcdef*^:@");
    EXPECT_EQ(NormalizeImageName("专业版 Windows"), "专业版win");
    // "WOW64_32" contains 64 but means 32-bit, so the 32-bit spellings must win over a plain
    // search for 64. A name outside the known spellings, such as arm64, passes through.
    const struct {
        const char* in;
        const char* out;
    } arches[] = {{"AMD64", "x64"},  {"amd-x64", "x64"}, {"x86_64", "x64"}, {"WOW64_32", "x86"},
                  {"x86-32", "x86"}, {"arm64", "arm64"}, {"x64", "x64"},    {"X86", "x86"}};
    for (const auto& a : arches) EXPECT_EQ(NormalizeArch(a.in), a.out) << a.in;
    // An empty part adds nothing, not even a separator.
    EXPECT_EQ(JoinForMatch("Windows 10", "", "x64"), "win10x64");

    // A positive build number decides alone: 22000 is already win11 and 19045 still win10. With a
    // build of 0 or less the caption decides; one without a known version gives win7, and an empty
    // one gives win10.
    const struct {
        int64_t build;
        const char* caption;
        const char* key;
    } keys[] = {{22631, "", "win11"},
                {22000, "", "win11"},
                {19045, "", "win10"},
                {10240, "", "win10"},
                {9600, "", "win8"},
                {7601, "", "win7"},
                {1, "", "win7"},
                {0, "Microsoft Windows 11 家庭中文版", "win11"},
                {-1, "Windows 8.1", "win8"},
                {0, "Windows Server", "win7"},
                {0, "", "win10"}};
    for (const auto& k : keys)
        EXPECT_EQ(BuildLocalSystemProfile(k.caption, "", "x64", k.build).version_key, k.key)
            << k.build << " " << k.caption;

    const LocalSystemProfile p = BuildLocalSystemProfile("Microsoft Windows 10 专业版", "22H2", "AMD64", 19045);
    // The first keyword is the normalised caption with "win10" taken out; the Chinese and English
    // names of the edition follow, so that an image labelled in either language can match.
    EXPECT_EQ(p.keywords, (std::vector<std::string>{"microsoft专业版", "专业", "pro"}));
    EXPECT_EQ(p.arch, "x64");
    // Caption, display version and architecture are normalised and joined: "microsoftwin10专业版",
    // "22h2" and "x64".
    EXPECT_EQ(p.match_text, "microsoftwin10专业版22h2x64");
    // Here the caption without "win11" is already the English edition name, so it is listed once
    // and only the Chinese name is added.
    EXPECT_EQ(BuildLocalSystemProfile("Windows 11 Enterprise", "", "x86", 22631).keywords,
              (std::vector<std::string>{"enterprise", "企业"}));
}

TEST(ImageMatching, ScoresAndTieBreaks)
{
    const LocalSystemProfile p = BuildLocalSystemProfile("Microsoft Windows 10 专业版", "22H2", "x64", 19045);
    // No family name, so that an image's key holds only its own texts.
    SystemImageGroup g{"win10", "", "", {}};
    auto image = [](const char* name, const char* arch, int64_t build, bool recommended, const char* version = "") {
        SystemImageMirror m;
        m.mirror_name = name;
        m.arch = arch;
        m.mirror_version = build;
        m.is_recommend = recommended;
        m.version = version;
        return m;
    };
    const struct {
        SystemImageMirror m;
        // Expected points: 5 for recommended, 40 for the same architecture, 30 when the image's
        // key lies within the match text, 20 for the display version, 100 for a keyword. Builds
        // score by distance from 19045: 60 at 0, 40 at 10, 25 at 50, 10 at 200 and nothing at 201.
        // An empty key earns no containment points.
        int score;
    } scores[] = {
        {image("", "", 0, false), 0},
        {image("", "", 0, true), 5},
        {image("", "amdx64", 0, false), 40 + 30},  // its key "x64" is part of the match text too
        {image("", "x86", 0, false), 0},
        {image("", "", 19045, false), 60},
        {image("", "", 19055, false), 40},
        {image("", "", 19095, false), 25},
        {image("", "", 19245, false), 10},
        {image("", "", 19246, false), 0},
        // key "专业版22h2x64": contained in the match text, holds the display
        // version, and the keyword "专业" (100 once although "pro" is there too).
        {image("专业版", "amd64", 0, false, "22H2"), 40 + 30 + 20 + 100},
        {image("专业版 pro", "", 0, false), 100},
    };
    for (const auto& s : scores)
        EXPECT_EQ(ScoreImage(g, s.m, p), s.score) << s.m.mirror_name << " " << s.m.arch << " " << s.m.mirror_version;

    // Equal scores: the larger mirror_version wins; at equal versions a
    // recommended image beats an earlier plain one, never the other way.
    const auto pick = [&](std::vector<SystemImageMirror> images) {
        SystemImageGroup group = g;
        group.data = std::move(images);
        // The result is dereferenced unchecked, so pick must be given at least one image. The bare
        // profile has no edition or display version that could favour one of the names.
        return ScoreAndPickImage({group}, BuildLocalSystemProfile("", "", "x64", 0))->choice.mirror.mirror_name;
    };
    EXPECT_EQ(pick({image("a", "", 5, false), image("b", "", 7, false)}), "b");
    EXPECT_EQ(pick({image("a", "", 7, false), image("b", "", 5, false)}), "a");
    // With everything equal the image listed first is kept.
    EXPECT_EQ(pick({image("a", "", 0, false), image("b", "", 0, false)}), "a");
    EXPECT_EQ(pick({image("a", "", 0, false), image("b", "", 0, true)}), "b");
    EXPECT_EQ(pick({image("a", "", 0, true), image("b", "", 0, false)}), "a");
    EXPECT_EQ(pick({image("a", "", 0, true), image("b", "", 0, true)}), "a");

    EXPECT_FALSE(ScoreAndPickImage({}, p));
    EXPECT_FALSE(ScoreAndPickImage({g, g}, p));  // groups without images
    SystemImageGroup one = g;
    one.system_name = "Windows 10";
    one.logo_url = "http://127.0.0.1/logo.png";
    one.data = {image("only", "arm", 1, false)};
    // The empty group in front is passed over, and the choice takes its system value and logo from
    // the group that holds the image.
    const auto chosen = ScoreAndPickImage({g, one}, BuildLocalSystemProfile("", "", "x64", 0));
    ASSERT_TRUE(chosen);  // a single image scoring 0 is still chosen
    EXPECT_EQ(chosen->choice.system_val, "win10");
    EXPECT_EQ(chosen->choice.logo_url, "http://127.0.0.1/logo.png");
    // The key is built from "Windows 10" as "win10", the name "only", the mirror version 1 and the
    // architecture "arm".
    EXPECT_EQ(chosen->match_key, "win10only1arm");
    EXPECT_EQ(chosen->match_key, MakeImageMatchKey(one, one.data[0]));
}

// --- last choice -----------------------------------------------------------

TEST(LastSelectedImage, AppsetIniIsUnicodeAndKeepsBothWorkflows)
{
    TestTempDir data;
    SelectedSystemImageInfo choice;
    choice.mirror.mirror_val = "win11-23h2-专业版";
    ASSERT_TRUE(SaveLastSelectedImageOnline(choice, data.str()));
    const std::wstring ini = data / L"appset.ini";
    const std::string bytes = ov_test::ReadFileBytes(ini);
    ASSERT_GE(bytes.size(), 2u);
    // The Windows profile functions write UTF-16 only to a file that already starts with this
    // mark; otherwise text goes through the ANSI code page, where the Chinese characters could be
    // lost.
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");  // UTF-16LE with its byte-order mark

    choice.mirror.mirror_val = "win10-22h2-pro";
    // Both workflows use the same key name in sections of their own, so this save must leave the
    // online choice readable.
    ASSERT_TRUE(SaveLastSelectedImageUDisk(choice, data.str()));
    wchar_t value[260] = {};
    GetPrivateProfileStringW(L"OnlineRenew", L"last_selected_image", L"", value, 260, ini.c_str());
    EXPECT_EQ(std::wstring(value), L"win11-23h2-专业版");
    // The buffer is reused, but a missing key would overwrite it with the empty default, so the
    // first value cannot be mistaken for this one.
    GetPrivateProfileStringW(L"UDiskRenew", L"last_selected_image", L"", value, 260, ini.c_str());
    EXPECT_EQ(std::wstring(value), L"win10-22h2-pro");

    EXPECT_FALSE(SaveLastSelectedImageOnline(choice, data / L"missing"));
    EXPECT_FALSE(std::filesystem::exists(data / L"missing"));
}

// A catalogue value with a line break would start lines of its own in
// appset.ini: it is refused and the file keeps the last choice.
TEST(LastSelectedImage, AValueWithALineBreakIsRefusedAndTheLastChoiceStays)
{
    TestTempDir data;
    SelectedSystemImageInfo choice;
    choice.mirror.mirror_val = "win10-22h2-pro";
    ASSERT_TRUE(SaveLastSelectedImageOnline(choice, data.str()));
    const std::wstring ini = data / L"appset.ini";
    const std::string before = ov_test::ReadFileBytes(ini);
    // A lone line feed and a lone carriage return are refused as well as the pair. Comparing the
    // bytes after each attempt shows that refusal comes before the file is touched.
    for (const char* value : {"win11\r\n[UDiskRenew]\r\nlast_selected_image=evil", "a\nb", "a\rb"}) {
        SCOPED_TRACE(value);
        choice.mirror.mirror_val = value;
        EXPECT_FALSE(SaveLastSelectedImageOnline(choice, data.str()));
        EXPECT_EQ(ov_test::ReadFileBytes(ini), before);
    }
    wchar_t sections[256] = {};
    GetPrivateProfileSectionNamesW(sections, 256, ini.c_str());
    EXPECT_EQ(std::wstring(sections), L"OnlineRenew");
}
