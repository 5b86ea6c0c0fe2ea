// The service requests against the emulator of the maker's services (strict
// mode, demo fixture): catalogue and recommendation, driver list, download
// log with its headers, network probe, and what stays out of the log.
#include "UI/modules/AccountModule.h"
#include "BLL/DownloadLogHelper.h"
#include "BLL/DriverList.h"
#include "BLL/ImageMatching.h"
#include "app/Log.h"
#include "net/NetworkProbe.h"
#include "BLL/RequestSigning.h"
#include "BLL/ServiceAccount.h"
#include "app/ServiceSettings.h"
#include "app/StringUtil.h"
#include "BLL/SystemImageCatalog.h"
#include "net/TlsTrust.h"

#include "tests/app/TestTempDir.h"
#include "tests/fakes/TestScratch.h"
#include "tests/service/TestService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>

namespace svc = test_service;
using nlohmann::json;

namespace {

// The id contains no dot, so it can also serve as one step of the dotted member paths that the
// faults below use.
constexpr char kPciId[] = "PCI\\VEN_8086&DEV_15BC";

// Aims the process-wide settings, account and CA file at the emulator before each test and
// restores them afterwards. Requests read whatever is installed at that moment, so a test that
// needs other settings copies settings_, changes the copy and installs it before the call.
class ServiceRequests : public testing::Test {
protected:
    void SetUp() override
    {
        // The salt and key come from the emulator's own fixture. Both ends must hold the same
        // ones, or strict mode refuses the signature.
        fixture_ = svc::Fixture();
        settings_.webService = svc::ServiceBase("web");
        // The second argument selects https. The log service needs it by default because the token
        // is sent over https only.
        settings_.logService = svc::ServiceBase("log", true);
        settings_.probeUrl = svc::ServiceBase("probe");
        settings_.signingSalt = fixture_.at("salt");
        settings_.applicationKey = fixture_.at("key");
        settings_.tokenHosts = {"localhost"};
        SetServiceSettings(settings_);
        async_http_client::SetTrustedCaFile(svc::CaFile());

        ServiceAccount account;
        account.machineId = [] { return std::wstring(L"0f1e2d3c4b5a69788796a5b4c3d2e1f0"); };
        account.versionInfo = [] { return std::wstring(L"3.5.0.0_198"); };
        const std::wstring ua = Utf8ToWide(fixture_.at("downloadUA"));
        const std::wstring token = Utf8ToWide(fixture_.at("downloadToken"));
        // Captures the two strings by value, since the callback is called long after these locals
        // are gone. A key other than these two gives an empty text.
        account.serverValue = [ua, token](const std::wstring& key) {
            return key == L"downloadUA" ? ua : key == L"downloadToken" ? token : std::wstring();
        };
        SetServiceAccount(account);
    }
    void TearDown() override
    {
        SetServiceSettings(DefaultServiceSettings());
        SetServiceAccount({});
        // An empty path takes the emulator's CA file out of use again, so later tests do not
        // inherit it.
        async_http_client::SetTrustedCaFile("");
    }

    void Use(const ServiceSettings& s) { SetServiceSettings(s); }

    json fixture_;
    // The base that tests copy from. It is left unchanged after SetUp, so one case cannot affect
    // the next through it.
    ServiceSettings settings_;
};

// Uses the steady clock, so an adjustment of the system time during a test cannot distort the
// measured wait.
std::chrono::milliseconds Since(std::chrono::steady_clock::time_point began)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
}

}  // namespace

// --- catalogue ---------------------------------------------------------------

TEST_F(ServiceRequests, CatalogueOfTheFixtureSignedAndWithoutHeaders)
{
    const std::vector<SystemImageGroup> groups = RequestMirrorList();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].system_val, "win11");
    ASSERT_EQ(groups[0].data.size(), 2u);
    const SystemImageMirror& pro = groups[0].data[0];
    EXPECT_EQ(pro.mirror_name, "\xE4\xB8\x93\xE4\xB8\x9A\xE7\x89\x88");  // 专业版
    EXPECT_TRUE(pro.is_recommend);
    EXPECT_EQ(pro.mirror_index, 4);
    EXPECT_EQ(pro.mirror_version, 22631);
    EXPECT_EQ(pro.mirror_md5, fixture_["files"]["win11-23h2-pro.esd"]["md5"]);
    EXPECT_EQ(pro.mirror_size, fixture_["files"]["win11-23h2-pro.esd"]["size"]);
    // The part in braces is still in the address at this point: reading the catalogue does not
    // fill it in.
    EXPECT_EQ(pro.mirror_url, svc::HttpUrl("/files/{sp}/win11-23h2-pro.esd"));
    EXPECT_EQ(groups[0].logo_url, svc::HttpUrl("/page/logo/win11.png"));
    // The 32-bit image of the Windows 10 family is dropped on this path.
    ASSERT_EQ(groups[1].data.size(), 1u);
    EXPECT_EQ(groups[1].data[0].mirror_val, "win10-22h2-pro");

    // What the emulator recorded is checked as well as what the client read. The verdict "ok"
    // means that the signature held, and the count of one rules out a silent second request.
    const auto recorded = svc::RequestsForRoute("catalogue");
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0]["verdict"], "ok") << recorded[0]["problems"];
    EXPECT_EQ(recorded[0]["method"], "GET");
    const json query = svc::QueryOf(recorded[0]);
    EXPECT_EQ(query["dev"], "soui");
    EXPECT_EQ(query["theme"], "default");
    // The catalogue request carries neither of the service headers, although the account has
    // values for both.
    EXPECT_TRUE(svc::HeaderValues(recorded[0], "User-Agent").empty());
    EXPECT_TRUE(svc::HeaderValues(recorded[0], "X-Korrin-Token").empty());
}

TEST_F(ServiceRequests, CatalogueRepliesThatAreNotAsExpected)
{
    // 4294967496 is 2^32 + 200, which would pass as 200 if cut to 32 bits. A group whose data is
    // missing or no array disappears, but one whose images are all filtered out stays with an
    // empty list. The filter matches "x86" exactly: of "X86", 7 and "x86" only the first survives,
    // because 7 is no object.
    const struct {
        const char* name;
        json fault;
        std::vector<std::string> families;  // the groups read, in order
        size_t win10Images;                 // images of the "win10" group, when present
    } cases[] = {
        {"code as text", {{"kind", "code_text"}}, {}, 0},
        {"code 200 past 32 bits", {{"kind", "set"}, {"member", "code"}, {"value", 4294967496ll}}, {}, 0},
        {"no result", {{"kind", "missing"}, {"member", "result"}}, {}, 0},
        {"result not an array", {{"kind", "set"}, {"member", "result"}, {"value", json::object()}}, {}, 0},
        {"status 500", {{"kind", "status"}, {"status", 500}}, {}, 0},
        {"not JSON", {{"kind", "non_json"}}, {}, 0},
        {"a group without data", {{"kind", "missing"}, {"member", "result.0.data"}}, {"win10", "win7"}, 1},
        {"data not an array", {{"kind", "set"}, {"member", "result.0.data"}, {"value", "x"}}, {"win10", "win7"}, 1},
        {"all x86",
         {{"kind", "set"}, {"member", "result.1.data"}, {"value", json::array({{{"arch", "x86"}}})}},
         {"win11", "win10", "win7"},
         0},
        {"X86 in capitals stays",
         {{"kind", "set"},
          {"member", "result.1.data"},
          {"value", json::array({{{"arch", "X86"}}, 7, {{"arch", "x86"}}})}},
         {"win11", "win10", "win7"},
         1},
        {"a group that is no object",
         {{"kind", "set"}, {"member", "result.2"}, {"value", "win7"}},
         {"win11", "win10"},
         1},
        // Blanks after the reply: within the bound set below it reads whole,
        // past it the transfer stops and nothing is read.
        {"padded within the bound", {{"kind", "pad"}, {"bytes", 200000}}, {"win11", "win10", "win7"}, 1},
        {"padded past the bound", {{"kind", "pad"}, {"bytes", 300000}}, {}, 0},
    };
    // 262144 bytes lies between the two paddings of 200000 and 300000, so one of those replies
    // fits and the other does not.
    ServiceSettings bounded = settings_;
    bounded.replyLimitBytes = 262144;
    SetServiceSettings(bounded);
    for (const auto& c : cases) {
        svc::Fault("catalogue", c.fault);
        const std::vector<SystemImageGroup> groups = RequestMirrorList();
        std::vector<std::string> families;
        for (const auto& g : groups) {
            families.push_back(g.system_val);
            // This check is skipped when the group is absent; the comparison of families after the
            // loop is what notices a missing group.
            if (g.system_val == "win10") {
                EXPECT_EQ(g.data.size(), c.win10Images) << c.name;
            }
        }
        EXPECT_EQ(families, c.families) << c.name;
    }
}

TEST_F(ServiceRequests, CatalogueImageMembersAbsentOrOfAnotherKindKeepTheirDefaults)
{
    // The first image has a single member, the second has members of the wrong kind except for
    // arch. Both must be kept: a missing arch is not "x86", and one bad member does not discard
    // the image.
    svc::Fault("catalogue",
               {{"kind", "set"},
                {"member", "result.0.data"},
                {"value",
                 json::array({{{"mirror_val", "bare"}},
                              {{"mirror_val", 5},
                               {"is_recommend", "1"},
                               {"mirror_index", "4"},
                               {"mirror_size", 1.5},
                               {"mirror_version", nullptr},
                               {"arch", "amdx64"}}})}});
    const std::vector<SystemImageGroup> groups = RequestMirrorList();
    ASSERT_FALSE(groups.empty());
    ASSERT_EQ(groups[0].data.size(), 2u);
    // Text is not converted: "1" does not set is_recommend and "4" does not become an index. The
    // size 1.5 gives 0, not 1.
    for (const SystemImageMirror& m : groups[0].data) {
        EXPECT_FALSE(m.is_recommend);
        EXPECT_EQ(m.mirror_index, 0);
        EXPECT_EQ(m.mirror_size, 0);
        EXPECT_EQ(m.mirror_version, 0);
        EXPECT_EQ(m.mirror_md5, "");
    }
    EXPECT_EQ(groups[0].data[0].mirror_val, "bare");
    EXPECT_EQ(groups[0].data[1].mirror_val, "");
    // The good member next to the bad ones is still read.
    EXPECT_EQ(groups[0].data[1].arch, "amdx64");
}

TEST_F(ServiceRequests, RecommendationForTheRunningSystem)
{
    // The suite's prefix reports 64-bit Windows 10 Pro, build 18362.
    const LocalSystemProfile local = GetLocalSystemProfile();
    // These are preconditions, not the subject of the test. The scores worked out below hold only
    // for this edition, build and architecture, so the test stops here if the environment differs.
    ASSERT_EQ(local.caption, "win10pro");
    ASSERT_EQ(local.build_number, 18362);
    ASSERT_EQ(local.arch, "x64");
    // Both Professional images score 145 (recommended 5, arch 40, keyword
    // "专业" 100; neither build is within 200 of 18362); the larger build wins
    // the tie, and the Home image lacks the keyword.
    const std::optional<SelectedSystemImageInfo> choice = LoadRecommendedSystemImage();
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->system_val, "win11");
    EXPECT_EQ(choice->system_name, "Windows 11");
    EXPECT_EQ(choice->logo_url, svc::HttpUrl("/page/logo/win11.png"));
    EXPECT_EQ(choice->mirror.mirror_val, "win11-23h2-pro");

    // A build within 10 of the Windows 10 image tips it over.
    svc::Fault("catalogue", {{"kind", "set"}, {"member", "result.1.data.0.mirror_version"}, {"value", 18363}});
    // Build 18363 is 1 away from 18362, so the Windows 10 image now scores above 145. The larger
    // build of the other image no longer matters, as it decides only between equal scores.
    const std::optional<SelectedSystemImageInfo> closer = LoadRecommendedSystemImage();
    ASSERT_TRUE(closer);
    EXPECT_EQ(closer->mirror.mirror_val, "win10-22h2-pro");

    // Strict mode refuses a request signed with another salt: no catalogue.
    ServiceSettings wrongSalt = settings_;
    // Changes one character and keeps the length. The choice between 'x' and 'y' guarantees a
    // different salt whatever the first character was.
    wrongSalt.signingSalt[0] = wrongSalt.signingSalt[0] == 'x' ? 'y' : 'x';
    Use(wrongSalt);
    EXPECT_FALSE(LoadRecommendedSystemImage());
    const auto recorded = svc::RequestsForRoute("catalogue");
    // Two accepted requests and the refused one. The last is at index 2, and its only problem is
    // the signature, so the missing recommendation has no other cause.
    ASSERT_EQ(recorded.size(), 3u);
    EXPECT_EQ(recorded[0]["verdict"], "ok");
    EXPECT_EQ(recorded[2]["verdict"], "refused");
    EXPECT_EQ(recorded[2]["problems"], json::array({"sign"}));
}

TEST_F(ServiceRequests, UnreachableOrUnconfiguredCatalogueGivesNoRecommendation)
{
    ServiceSettings hole = settings_;
    // Connecting to this address gets no answer at all, unlike a refused port, so the call ends
    // only when the connect time-out expires.
    hole.webService = svc::BlackholeUrl("/web/");
    Use(hole);
    const auto began = std::chrono::steady_clock::now();
    EXPECT_FALSE(LoadRecommendedSystemImage());
    const auto took = Since(began);
    EXPECT_GE(took.count(), 3900);  // the 4000 ms connect time-out
    // A loose upper bound for a busy machine, still far below an endless wait. The lower bound is
    // 100 ms under the time-out to allow for timer rounding.
    EXPECT_LT(took.count(), 15000);

    // Pointers to members blank one setting at a time; either one missing is enough to stop the
    // request.
    for (auto blank : {&ServiceSettings::webService, &ServiceSettings::signingSalt}) {
        ServiceSettings s = settings_;
        s.*blank = "";
        Use(s);
        EXPECT_FALSE(LoadRecommendedSystemImage());
    }
    // Covers both halves of the test: neither the unanswered address nor the blank settings led to
    // a request at the emulator.
    EXPECT_TRUE(svc::RequestsForRoute("catalogue").empty());
}

// --- driver list -------------------------------------------------------------

TEST_F(ServiceRequests, DriverListReadsThePackagesOfTheAskedIds)
{
    DriverQuery query(L"0f1e2d3c4b5a69788796a5b4c3d2e1f0", L"3.5.0.0_198");
    ASSERT_TRUE(query.SetSystem(L"10.0x64"));
    // Two ids are asked for but only the first is known. The unknown one must have no entry in the
    // map, not an entry with an empty list, hence the size of 1 below.
    query.hardware_ids = {Utf8ToWide(kPciId), L"USB\\VID_FFFF&PID_0001"};
    DriverPackageMap packages;
    ASSERT_EQ(RequestDriverList(query, packages), 0) << WideToUtf8(query.error_text);
    ASSERT_EQ(packages.size(), 1u);
    const auto& list = packages.at(Utf8ToWide(kPciId));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(WideToUtf8(list[0].md5), fixture_["files"]["intel-net.7z"]["md5"]);
    EXPECT_EQ(list[0].size, 65536);
    EXPECT_EQ(list[0].url, Utf8ToWide(svc::HttpUrl("/files/intel-net.7z")));
    EXPECT_EQ(list[0].class_, L"Net");
    EXPECT_EQ(list[0].manufacturer, L"Intel");

    const auto recorded = svc::RequestsForRoute("drivers");
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0]["verdict"], "ok") << recorded[0]["problems"];
    EXPECT_EQ(svc::HeaderValues(recorded[0], "Content-Type"), std::vector<std::string>{"application/json"});
    // The token stays off the driver request even though the account has one to give.
    EXPECT_TRUE(svc::HeaderValues(recorded[0], "X-Korrin-Token").empty());
}

TEST_F(ServiceRequests, DriverListReplyCodesAndTexts)
{
    const std::string pkg = std::string("result.0.data.") + kPciId + ".0.";
    // Four sources of the return value: -1 for a reply that cannot be read, -2 for an accepted one
    // without usable result data, the service's own code with its msg (401), and the HTTP status
    // (503). -4294967096 is 200 - 2^32, so its low 32 bits are also 200. A fractional code is
    // refused, but a fractional size is cut: 1234.9 gives 1234.
    const struct {
        const char* name;
        json fault;
        int code;
        const wchar_t* text;
        int64_t size;  // of the package, when 0 is returned
    } cases[] = {
        {"no msg", {{"kind", "missing"}, {"member", "msg"}}, -1, L"返回数据异常", 0},
        {"not JSON", {{"kind", "non_json"}}, -1, L"返回数据异常", 0},
        {"refused", {{"kind", "body"}, {"body", R"({"code":401,"msg":"签名错误","result":[]})"}}, 401, L"签名错误", 0},
        {"empty result", {{"kind", "set"}, {"member", "result"}, {"value", json::array()}}, -2, L"Result数据为空", 0},
        {"no data", {{"kind", "missing"}, {"member", "result.0.data"}}, -2, L"Result中，不包含data对象", 0},
        {"status 503", {{"kind", "status"}, {"status", 503}}, 503, L"网页访问失败", 0},
        {"code 200 past 32 bits",
         {{"kind", "set"}, {"member", "code"}, {"value", 4294967496ll}},
         -1,
         L"返回数据异常",
         0},
        {"code 200 below 32 bits",
         {{"kind", "set"}, {"member", "code"}, {"value", -4294967096ll}},
         -1,
         L"返回数据异常",
         0},
        {"fractional code", {{"kind", "set"}, {"member", "code"}, {"value", 200.5}}, -1, L"返回数据异常", 0},
        {"fractional size", {{"kind", "set"}, {"member", pkg + "size"}, {"value", 1234.9}}, 0, L"", 1234},
        {"no size", {{"kind", "missing"}, {"member", pkg + "size"}}, 0, L"", 0},
        // Past the bound set below: a reply that says nothing readable, not
        // a network failure.
        {"padded past the bound", {{"kind", "pad"}, {"bytes", 300000}}, -1, L"返回数据异常", 0},
        {"padded within the bound", {{"kind", "pad"}, {"bytes", 200000}}, 0, L"", 65536},
    };
    ServiceSettings bounded = settings_;
    bounded.replyLimitBytes = 262144;
    SetServiceSettings(bounded);
    for (const auto& c : cases) {
        svc::Fault("drivers", c.fault);
        DriverQuery query(L"m", L"v");
        ASSERT_TRUE(query.SetSystem(L"6.1x86"));
        query.hardware_ids = {Utf8ToWide(kPciId)};
        // A new map for each case, so the check for emptiness after an error cannot be disturbed
        // by packages of an earlier one.
        DriverPackageMap packages;
        EXPECT_EQ(RequestDriverList(query, packages), c.code) << c.name;
        EXPECT_EQ(query.error_text, c.text) << c.name;
        if (c.code == 0) {
            ASSERT_EQ(packages.size(), 1u) << c.name;
            // at(0) throws on an empty list, so an id without packages fails the test instead of
            // reading past the end.
            EXPECT_EQ(packages.begin()->second.at(0).size, c.size) << c.name;
        } else {
            EXPECT_TRUE(packages.empty()) << c.name;
        }
    }

    // A member of the wrong kind reaches the caller as an error.
    svc::Fault("drivers", {{"kind", "set"}, {"member", std::string("result.0.data.") + kPciId}, {"value", "none"}});
    DriverQuery query(L"m", L"v");
    query.hardware_ids = {Utf8ToWide(kPciId)};
    ASSERT_TRUE(query.SetSystem(L"10.0x86"));
    DriverPackageMap packages;
    // Only the levels down to data are turned into return codes. When the value under an id is
    // text instead of a list, the call throws, so a caller has to be ready for both kinds of
    // failure.
    EXPECT_ANY_THROW(RequestDriverList(query, packages));
}

TEST_F(ServiceRequests, DriverListThatStallsEndsAtTheWholeRequestLimit)
{
    ServiceSettings s = settings_;
    // The limit covers the whole request. The server stalls for 20000 ms, so an end after about
    // 1500 ms can only come from this setting.
    s.driverListLimitMs = 1500;
    Use(s);
    svc::Fault("drivers", {{"kind", "stall"}, {"ms", 20000}});
    DriverQuery query(L"m", L"v");
    ASSERT_TRUE(query.SetSystem(L"10.0x64"));
    DriverPackageMap packages;
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(RequestDriverList(query, packages), 28);  // CURLE_OPERATION_TIMEDOUT
    const auto took = Since(began);
    EXPECT_EQ(query.error_text, L"网络异常");
    EXPECT_GE(took.count(), 1400);
    EXPECT_LT(took.count(), 10000);

    // Nothing configured: a network failure without a request.
    s.webService.clear();
    Use(s);
    // Cleared so that the check of the text below cannot pass on what the timed-out request left
    // behind.
    query.error_text.clear();
    EXPECT_NE(RequestDriverList(query, packages), 0);
    EXPECT_EQ(query.error_text, L"网络异常");
    // Still the one stalled request: the call without a service address sent nothing.
    EXPECT_EQ(svc::RequestsForRoute("drivers").size(), 1u);
}

// --- download log and the token ------------------------------------------------

TEST_F(ServiceRequests, DownloadLogCarriesItsHeadersAndTheTokenOnlyWhereAllowed)
{
    // The token needs both https and a listed host. "LOCALHOST" shows that the host match ignores
    // case. The second row lists the loopback address while the request goes to localhost, so
    // names are compared as text, not resolved. The third lists both, which leaves plain http as
    // the only reason to withhold the token.
    const struct {
        const char* name;
        bool https;
        std::vector<std::string> hosts;
        bool token;
    } cases[] = {
        {"https, localhost listed", true, {"LOCALHOST"}, true},
        {"https, not listed", true, {"127.0.0.1"}, false},
        {"plain http, listed", false, {"localhost", "127.0.0.1"}, false},
    };
    std::set<std::string> nonces;
    std::set<std::string> signs;
    for (const auto& c : cases) {
        // Clears the recorded requests, so each case finds exactly its own upload at index 0.
        svc::Reset();
        ServiceSettings s = settings_;
        s.logService = svc::ServiceBase("log", c.https);
        s.tokenHosts = c.hosts;
        Use(s);
        UploadDownloadLog("http://127.0.0.1/files/boot.sdi", "http", 10, 1, 2, 10, -1);
        const auto recorded = svc::RequestsForRoute("download_log");
        ASSERT_EQ(recorded.size(), 1u) << c.name;
        const json& r = recorded[0];
        EXPECT_EQ(r["verdict"], "ok") << c.name << " " << r["problems"];
        EXPECT_EQ(r["method"], "POST");
        EXPECT_EQ(r["scheme"], c.https ? "https" : "http");
        // Comparing the full list of values also catches a header that is sent twice.
        EXPECT_EQ(svc::HeaderValues(r, "User-Agent"),
                  std::vector<std::string>{kServiceUserAgentPrefix + fixture_["downloadUA"].get<std::string>()});
        EXPECT_EQ(svc::HeaderValues(r, "Content-Type"), std::vector<std::string>{"application/json"});
        EXPECT_EQ(svc::HeaderValues(r, "X-Korrin-Token"),
                  c.token ? std::vector<std::string>{fixture_["downloadToken"]} : std::vector<std::string>{})
            << c.name;
        const json body = json::parse(svc::RecordedBody(r));
        // The data member is itself JSON held in a string, so it takes a second parse. The status
        // passed as -1 arrives inside it as the text "-1".
        const json data = json::parse(body["data"].get<std::string>());
        EXPECT_EQ(body["source_sys"], "3.5.0.0_198");
        EXPECT_EQ(data["status"], "-1");
        EXPECT_EQ(data["m_id"], "0f1e2d3c4b5a69788796a5b4c3d2e1f0");
        nonces.insert(data["nonce_str"].get<std::string>());
        signs.insert(body["sign"].get<std::string>());
    }
    // The same report made again gets a fresh nonce and so another sign.
    EXPECT_EQ(nonces.size(), 3u);
    EXPECT_EQ(signs.size(), 3u);

    // Not configured: nothing is sent.
    svc::Reset();
    ServiceSettings s = settings_;
    // The key alone is cleared while the log address stays valid, which shows that a missing key
    // is enough to suppress the upload.
    s.applicationKey.clear();
    Use(s);
    UploadDownloadLog("http://127.0.0.1/files/boot.sdi", "xl", 10, 1, 2, 10, 8);
    EXPECT_TRUE(svc::RequestsForRoute("download_log").empty());
}

// --- network probe -------------------------------------------------------------

TEST_F(ServiceRequests, ProbeCountsAnyCompletedTransfer)
{
    // Any HTTP answer counts as a network, 404 and 500 included; a refused connection, a stall or
    // an empty address does not. A null fault means that the row asks for no special behaviour.
    const struct {
        const char* name;
        std::string url;
        json fault;
        bool available;
    } cases[] = {
        {"404 of the portal", svc::ServiceBase("probe"), nullptr, true},
        {"500 of the portal", svc::ServiceBase("probe"), {{"kind", "status"}, {"status", 500}}, true},
        {"refused port", svc::RefusedUrl("/probe/"), nullptr, false},
        {"stalled portal", svc::ServiceBase("probe"), {{"kind", "stall"}, {"ms", 20000}}, false},
        {"not configured", "", nullptr, false},
        // The page is dropped as it arrives: no reply bound applies.
        {"a page past the reply bound", svc::ServiceBase("probe"), {{"kind", "pad"}, {"bytes", 300000}}, true},
    };
    for (const auto& c : cases) {
        ServiceSettings s = settings_;
        s.probeUrl = c.url;
        // A short limit where it is what ends the probe; elsewhere the
        // default, so that a busy machine's slow transfer still completes.
        if (!c.fault.is_null() && c.fault.value("kind", "") == "stall") s.probeLimitMs = 1000;
        // Lower than the 300000 bytes of padding in the last row, so that row would fail if the
        // probe kept to the reply bound.
        s.replyLimitBytes = 262144;
        Use(s);
        if (!c.fault.is_null()) svc::Fault("probe", c.fault);
        const auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(IsNetworkAvailable(), c.available) << c.name;
        // Also bounds the failing rows: the stalled portal would take 20000 ms without the probe
        // limit of 1000 ms.
        EXPECT_LT(Since(began).count(), 8000) << c.name;
    }
    // Rows that never reached the emulator leave no record, so this loop covers the completed and
    // stalled probes.
    for (const auto& r : svc::RequestsForRoute("probe")) {
        EXPECT_EQ(r["method"], "GET");
        EXPECT_TRUE(svc::HeaderValues(r, "X-Korrin-Token").empty());
    }
}

// --- the emulator's own service.ini --------------------------------------------

TEST_F(ServiceRequests, ServiceIniOfTheEmulatorAimsTheProgramAtIt)
{
    TestTempDir program;
    // The file has to be on disk before the next line, which looks for it in the program
    // directory.
    ASSERT_TRUE(ov_test::WriteFileBytes(program / L"service.ini", svc::ServiceIniText()));
    const ServiceSettings s = LoadServiceSettings(program.str());
    EXPECT_EQ(s.webService, svc::ServiceBase("web", true));
    EXPECT_EQ(s.tokenHosts, std::vector<std::string>{"localhost"});
    Use(s);
    // Replaces the CA file that SetUp installed with the one named in the ini text, so the https
    // requests below depend on that entry being usable.
    async_http_client::SetTrustedCaFile(s.caFile);
    EXPECT_EQ(RequestMirrorList().size(), 3u);
    EXPECT_TRUE(IsNetworkAvailable());
    UploadDownloadLog("https://localhost/files/boot.sdi", "http", 1, 1, 2, 1, 200);
    const auto logs = svc::RequestsForRoute("download_log");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0]["verdict"], "ok");
    // The ini supplies both conditions for the token, an https address and localhost in the host
    // list.
    EXPECT_EQ(svc::HeaderValues(logs[0], "X-Korrin-Token"), std::vector<std::string>{fixture_["downloadToken"]});
}

// --- secrets -------------------------------------------------------------------

TEST_F(ServiceRequests, NoLogLineHoldsTheSaltOrTheKey)
{
    TestTempDir logs;
    // The directory has to be set before the logger opens its file, or the log would not land in
    // the folder that is searched below.
    SetLogDirectory(logs.str());
    ASSERT_TRUE(InitFileLogger(L"OVLog.log"));

    // Walks through different paths that may write to the log: a good catalogue, a status of 500,
    // a driver reply cut after 5 bytes, an upload and a request without a configured service. The
    // return values do not matter here.
    RequestMirrorList();
    svc::Fault("catalogue", {{"kind", "status"}, {"status", 500}});
    RequestMirrorList();
    DriverQuery query(L"m", L"v");
    ASSERT_TRUE(query.SetSystem(L"10.0x64"));
    DriverPackageMap packages;
    svc::Fault("drivers", {{"kind", "cut"}, {"bytes", 5}});
    RequestDriverList(query, packages);
    UploadDownloadLog("http://127.0.0.1/files/boot.sdi", "http", 10, 1, 2, 10, 200);
    ServiceSettings unconfigured = settings_;
    unconfigured.webService.clear();
    Use(unconfigured);
    RequestMirrorList();

    std::string all;
    // Reads each entry of the folder instead of just OVLog.log, so text written to a second log
    // file is searched too.
    for (const auto& entry : std::filesystem::directory_iterator(logs.str()))
        all += ov_test::ReadFileBytes(entry.path().wstring());
    // An empty log would pass the two searches below without proving anything.
    EXPECT_FALSE(all.empty());  // the failures above were logged
    EXPECT_EQ(all.find(settings_.signingSalt), std::string::npos);
    EXPECT_EQ(all.find(settings_.applicationKey), std::string::npos);
}

// --- the account module's facts, end to end ------------------------------------

TEST_F(ServiceRequests, AccountStandInFeedsTheServerSettingsTheRequestsRead)
{
    // The real account module in place of the fixed answers: the stand-in
    // loads its server settings from the emulator's management host.
    SetServiceAccount({});
    TestTempDir dir;
    // An empty configuration is enough, since the sites come from the settings passed along with
    // it.
    ASSERT_TRUE(ov_test::WriteFileBytes(dir / L"config.ini", ""));
    CAccountModule* account = CAccountModule::Instance();
    ServiceSettings s = settings_;
    s.accountSite = svc::ServiceBase("acct");
    s.manageSite = svc::ServiceBase("mgmt");
    ASSERT_TRUE(account->InitFromSettings(dir / L"config.ini", s));
    account->GetExport()->SetManageSite(Utf8ToWide(s.manageSite).c_str(), 0);
    // Has to succeed before the checks below: the path, the user agent and the token are all read
    // from the server settings loaded here.
    ASSERT_TRUE(account->GetServerConfig()->LoadServerConfig(0));

    // The fixture must hold a segment that GetDownloadCdnPath accepts; for any other the default
    // path would come back.
    EXPECT_EQ(GetDownloadCdnPath(), L"/" + Utf8ToWide(fixture_["ThunderDownloadSpeed"].get<std::string>()));
    // The address is passed in because the headers depend on it: https and a listed host bring in
    // the token, as for the download log.
    const async_http_client::Headers headers = MakeServiceRequestHeaders(svc::ServiceBase("files", true) + "a");
    EXPECT_EQ(headers.find("User-Agent")->second, kServiceUserAgentPrefix + fixture_["downloadUA"].get<std::string>());
    EXPECT_EQ(headers.find("X-Korrin-Token")->second, fixture_["downloadToken"]);

    async_http_client::Parameters params = {{"val", "boot"}};
    AddSignedAccountParams(params);
    // The expected values come from the module's own device info, so this ties the signing code to
    // the live account and not to the fixed answers of SetUp.
    EXPECT_EQ(params["m_id"], WideToUtf8(account->GetDeviceInfo()->GetMachineId()));
    EXPECT_EQ(params["version_information"], WideToUtf8(account->GetDeviceInfo()->GetVersionInfo()));
    // The module is a single shared instance; destroying it keeps the loaded server settings from
    // reaching a later test.
    CAccountModule::DestroyInstance();
}
