// The reinstall-resource requests against the emulator of the resource
// service (strict mode, demo fixture, over HTTPS): what each request
// carries, what the map keeps, and how each failure ends the run.
#include "BLL/DownloadLogHelper.h"
#include "BLL/RenewResources.h"
#include "BLL/ServiceAccount.h"
#include "app/ServiceSettings.h"
#include "app/StringUtil.h"
#include "net/TlsTrust.h"

#include "tests/fakes/ProgramLogFile.h"
#include "tests/service/TestService.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

namespace svc = test_service;
using nlohmann::json;

namespace {

// Returns the bytes of this process now in physical memory, or 0 if the query fails.
size_t WorkingSet()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) ? counters.WorkingSetSize : 0;
}

// How far the working set rose above its size at the start while `body`
// ran, sampled every few milliseconds (what a request holds is freed when it
// returns).
size_t PeakGrowthDuring(const std::function<void()>& body)
{
    const size_t before = WorkingSet();
    std::atomic<bool> done{false};
    // Starting at the first size keeps the unsigned subtraction at the end from wrapping when no
    // sample is higher. The variable is not atomic: while the sampler runs it alone touches it,
    // and this thread reads it after the join.
    size_t peak = before;
    std::thread sampler([&] {
        while (!done) {
            peak = std::max(peak, WorkingSet());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // `body` must not throw: that would destroy a thread that has not been joined, which ends the
    // process.
    body();
    done = true;
    sampler.join();
    return peak - before;
}

// The order matters: requests go out in this order, and tests below rely on "boot" being first and
// "Devices_Win10x64_db" third.
const std::vector<std::string> kWin10Names = {
    "boot", "OVWinPE_v2.3_online", "Devices_Win10x64_db", "Devices_Win10x64_7z", "DaemonX64_v1.1", "DaemonX86_v1.1"};

// Points the program's global service settings and account at the emulator and puts them back
// afterwards. A test changes a copy of settings_ and installs it; Request() then fills map_, while
// the emulator keeps what arrived for checking.
class RenewResourceRequests : public testing::Test {
protected:
    void SetUp() override
    {
        svc::Reset();
        fixture_ = svc::Fixture();
        settings_.resourceService = svc::ServiceBase("res", true);
        settings_.probeUrl = svc::ServiceBase("probe");
        settings_.signingSalt = fixture_.at("salt");
        settings_.tokenHosts = {"localhost"};
        SetServiceSettings(settings_);
        // The HTTPS client has to trust the emulator's certificate authority, or the requests
        // would fail before reaching the service.
        async_http_client::SetTrustedCaFile(svc::CaFile());
        UseServerValues(Utf8ToWide(fixture_.at("downloadUA")), Utf8ToWide(fixture_.at("downloadToken")));
    }
    void TearDown() override
    {
        // Settings, account and trusted authority are shared by the whole process, so leaving them
        // set would affect tests that run later.
        SetServiceSettings(DefaultServiceSettings());
        SetServiceAccount({});
        async_http_client::SetTrustedCaFile("");
        svc::Reset();
    }

    void UseServerValues(std::wstring ua, std::wstring token)
    {
        ServiceAccount account;
        account.machineId = [] { return std::wstring(L"0f1e2d3c4b5a69788796a5b4c3d2e1f0"); };
        account.versionInfo = [] { return std::wstring(L"3.5.0.0_198"); };
        // The strings are captured by value because the function is called long after the
        // arguments are gone. Keys other than these two give an empty string.
        account.serverValue = [ua, token](const std::wstring& key) {
            return key == L"downloadUA" ? ua : key == L"downloadToken" ? token : std::wstring();
        };
        SetServiceAccount(account);
    }

    ResourceRequestResult Request(const std::vector<std::string>& names = kWin10Names)
    {
        // The empty third argument is the cancel check: this run is not cancelled.
        return RequestRenewResources(names, map_, {});
    }

    json fixture_;
    ServiceSettings settings_;
    RenewResourceMap map_;
};

TEST_F(RenewResourceRequests, EachNameSignedWithBothHeadersIntoTheMap)
{
    const ResourceRequestResult result = Request();
    EXPECT_EQ(result.failure, ResourceRequestFailure::None);
    const std::vector<json> requests = svc::RequestsForRoute("resource");
    ASSERT_EQ(requests.size(), kWin10Names.size());
    // Requests are compared by position, so this also fixes that they are sent in the order of the
    // names.
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].at("verdict"), "ok") << requests[i].dump();
        EXPECT_EQ(svc::QueryOf(requests[i]).at("val"), kWin10Names[i]);
    }
    const std::string browser = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                "Chrome/58.0.3029.110 Safari/537.3 ";
    // The length guards the trailing space: the account's own text is joined straight onto it with
    // no separator added.
    ASSERT_EQ(browser.size(), 115u);
    EXPECT_EQ(svc::HeaderValues(requests[0], "User-Agent"),
              std::vector<std::string>{browser + fixture_.at("downloadUA").get<std::string>()});
    EXPECT_EQ(svc::HeaderValues(requests[0], "X-Korrin-Token"),
              std::vector<std::string>{fixture_.at("downloadToken").get<std::string>()});

    // Records are stored under the requested resource name, not the file name: "DaemonX86_v1.1"
    // holds "DaemonX86.exe".
    ASSERT_EQ(map_.size(), kWin10Names.size());
    const json files = fixture_.at("files");
    const RenewResourceInfo& boot = map_.at("boot");
    EXPECT_EQ(boot.name, "boot");
    EXPECT_EQ(boot.file_name, "boot.sdi");
    EXPECT_EQ(boot.file_size, files.at("boot.sdi").at("size").get<int64_t>());
    EXPECT_EQ(boot.file_md5, files.at("boot.sdi").at("md5").get<std::string>());
    EXPECT_NE(boot.url.find("/files/boot.sdi"), std::string::npos);
    EXPECT_EQ(map_.at("DaemonX86_v1.1").file_name, "DaemonX86.exe");
}

TEST_F(RenewResourceRequests, EmptyServerSettingsKeepTheFixedUserAgentAndAnEmptyToken)
{
    svc::SetStrict(false);
    UseServerValues(L"", L"");
    // The result is not looked at, as the point here is the headers that arrived.
    Request({"boot"});
    const std::vector<json> requests = svc::RequestsForRoute("resource");
    ASSERT_EQ(requests.size(), 1u);
    const std::vector<std::string> ua = svc::HeaderValues(requests[0], "User-Agent");
    ASSERT_EQ(ua.size(), 1u);
    EXPECT_EQ(ua[0],
              "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/58.0.3029.110 Safari/537.3 ");
    // One empty string means the header was sent with no value; a header left out would give an
    // empty list.
    EXPECT_EQ(svc::HeaderValues(requests[0], "X-Korrin-Token"), std::vector<std::string>{""});
}

// A line break in the account module's values would add a header, or a
// whole second request, to what the service sees: nothing is sent, neither
// the resource request nor the download log, and the log names the header
// and keeps the value out.
TEST_F(RenewResourceRequests, ALineBreakInTheServerSettingsSendsNoRequest)
{
    ov_test::ProgramLogFile log;
    const std::wstring ua = Utf8ToWide(fixture_.at("downloadUA"));
    const std::wstring token = Utf8ToWide(fixture_.at("downloadToken"));
    const struct {
        std::wstring ua;
        std::wstring token;
        const char* refused;
    } cases[] = {
        {L"x\r\nX-Injected: 1", token, "User-Agent"},
        {ua, L"x\r\n\r\nGET /smuggled HTTP/1.1\r\nHost: localhost", "X-Korrin-Token"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        // The emulator forgets its requests between cases, but the log file goes on growing, hence
        // the count taken before each one.
        svc::Reset();
        UseServerValues(c.ua, c.token);
        const size_t before = log.LinesWith({"请求未发送"}).size();
        EXPECT_EQ(Request({"boot"}).failure, ResourceRequestFailure::Request);
        ServiceSettings s = settings_;
        // Uploading the download log needs an address and a key that settings_ does not carry.
        // They are set just for this call, so a missing address cannot be the reason that nothing
        // is sent.
        s.logService = svc::ServiceBase("log", true);
        s.applicationKey = fixture_.at("key");
        SetServiceSettings(s);
        UploadDownloadLog(svc::ServiceBase("files", true) + "boot.sdi", "http", 1, 1, 2, 1, 200);
        SetServiceSettings(settings_);
        std::vector<json> sent;
        // Requests to the probe address are left out, because a failed request may ask it whether
        // the network is up.
        for (const json& r : svc::Requests())
            if (r.value("path", "").rfind("/probe/", 0) != 0) sent.push_back(r);
        // The message is built only when the check fails, and then the list has a first element to
        // show.
        EXPECT_TRUE(sent.empty()) << sent.size() << " requests, the first " << sent.front().dump();
        // Two more lines: one from the resource request, one from the log upload.
        EXPECT_EQ(log.LinesWith({"请求未发送"}).size(), before + 2);
        EXPECT_EQ(log.LinesWith({"请求头 ", c.refused, "请求未发送"}).size(), 2u);
    }
    EXPECT_TRUE(log.LinesWith({"Injected"}).empty());
    EXPECT_TRUE(log.LinesWith({"smuggled"}).empty());
}

TEST_F(RenewResourceRequests, TheFirstFailureEndsTheRunWithItsClass)
{
    using F = ResourceRequestFailure;
    struct Case {
        const char* what;
        json fault;  // for the route "resource"; null: none
        bool networkDown;
        F failure;
    };
    const Case cases[] = {
        {"status 500, network up", {{"kind", "status"}, {"status", 500}}, false, F::Request},
        {"status 500, network down", {{"kind", "status"}, {"status", 500}}, true, F::NetworkDown},
        {"empty body", {{"kind", "body"}, {"body", ""}}, false, F::Parse},
        {"not JSON", {{"kind", "non_json"}}, false, F::Parse},
        {"code as a string", {{"kind", "code_text"}}, false, F::Request},
        {"result not an object", {{"kind", "set"}, {"member", "result"}, {"value", "x"}}, false, F::Parse},
        {"result missing", {{"kind", "missing"}, {"member", "result"}}, false, F::Parse},
    };
    // A bad HTTP status is split by the probe: Request if it answers, NetworkDown if it is
    // refused. A code sent as text also counts as Request, while an empty body, text that is not
    // JSON and a result that is missing or no object count as Parse.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the previous case's fault and recorded requests, so the single request counted
        // below belongs to this case.
        svc::Reset();
        map_.clear();
        ServiceSettings s = settings_;
        if (c.networkDown) s.probeUrl = svc::RefusedUrl("/probe/");
        SetServiceSettings(s);
        svc::Fault("resource", c.fault);
        const ResourceRequestResult result = Request();
        EXPECT_EQ(result.failure, c.failure);
        EXPECT_EQ(result.name, "boot");
        // Six names were asked for, so a single request proves that the run stopped at the first
        // failure instead of trying the rest.
        EXPECT_EQ(svc::RequestsForRoute("resource").size(), 1u);
        EXPECT_TRUE(map_.empty());
    }
}

// A reply longer than the bound (blanks after sound JSON, which whole would
// read as it should) fails as malformed, with one line saying why, as soon
// as the bound is passed: the rest of it is neither waited for nor held.
TEST_F(RenewResourceRequests, AReplyPastTheBoundFailsAsMalformedQuicklyAndIsNotHeld)
{
    ov_test::ProgramLogFile log;
    ASSERT_EQ(settings_.replyLimitBytes, 8388608);
    // A reply padded by 1 MiB stays under the bound of 8388608 bytes (8 MiB) and is accepted, so
    // padding by itself is no error.
    svc::Fault("resource", {{"kind", "pad"}, {"bytes", 1 << 20}});
    EXPECT_EQ(Request({"boot"}).failure, ResourceRequestFailure::None);
    EXPECT_EQ(map_.size(), 1u);
    map_.clear();

    // 96 MiB, whose last MiB comes 20 s later.
    constexpr int64_t kReply = int64_t{96} << 20;
    // The pause comes after 95 MiB. A client that read to the end would need over 20 s against the
    // 10 s allowed, and one that kept what it read would pass the 32 MiB growth limit well before
    // the pause.
    svc::Fault("resource", {{"kind", "pad"}, {"bytes", kReply}, {"after_bytes", kReply - (1 << 20)}, {"ms", 20000}});
    ResourceRequestResult result;
    const auto began = std::chrono::steady_clock::now();
    const size_t growth = PeakGrowthDuring([&] { result = Request({"boot"}); });
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
    EXPECT_EQ(result.failure, ResourceRequestFailure::Parse);
    EXPECT_TRUE(map_.empty());
    EXPECT_LT(growth, size_t{32} << 20) << "the working set grew by " << (growth >> 20) << " MiB";
    EXPECT_EQ(log.LinesWith({"应答过大，传输中止", "Index/Winre/getOtherSourceV2", "上限=8388608 bytes"}).size(), 1u);
    // A single line for both requests, so the accepted padded reply logged no parse error.
    EXPECT_EQ(log.LinesWith({"解析JSON错误"}).size(), 1u);
}

TEST_F(RenewResourceRequests, LogsNameTheFailureAndEarlierRecordsStay)
{
    ov_test::ProgramLogFile log;
    // The third name fails with the network down: two records stay, the
    // log names the resource.
    ServiceSettings s = settings_;
    s.probeUrl = svc::RefusedUrl("/probe/");
    SetServiceSettings(s);
    // "skip" lets two replies through unharmed, so the third name is the first to fail and the two
    // earlier records are kept.
    svc::Fault("resource", {{"kind", "status"}, {"status", 503}, {"skip", 2}});
    const ResourceRequestResult result = Request();
    EXPECT_EQ(result.failure, ResourceRequestFailure::NetworkDown);
    EXPECT_EQ(result.name, "Devices_Win10x64_db");
    EXPECT_EQ(map_.size(), 2u);
    EXPECT_EQ(svc::RequestsForRoute("resource").size(), 3u);
    EXPECT_EQ(log.LinesWith({"请求WSS资源失败：Devices_Win10x64_db，本地网络不可用！"}).size(), 1u);
    EXPECT_EQ(log.LinesWith({"正在获取资源信息：boot"}).size(), 1u);

    // A reply without "url" is accepted with an empty address.
    svc::Reset();
    map_.clear();
    SetServiceSettings(settings_);
    svc::Fault("resource", {{"kind", "missing"}, {"member", "result.url"}});
    EXPECT_EQ(Request({"boot", "DaemonX64_v1.1"}).failure, ResourceRequestFailure::None);
    EXPECT_EQ(map_.at("boot").url, "");
    // The second record has its address, so the run went on past the reply that lacked one.
    EXPECT_NE(map_.at("DaemonX64_v1.1").url, "");
    EXPECT_EQ(log.LinesWith({"解析JSON错误"}).size(), 0u);
}

TEST_F(RenewResourceRequests, ThrowsCancelAndAStalledServiceEndTheRun)
{
    ov_test::ProgramLogFile log;
    // A throw while the request is built (here from the server settings).
    ServiceAccount throwing;
    // The exception leaves the account's callback while the request is being put together. It has
    // to come back as a result and a log line, not reach the caller.
    throwing.serverValue = [](const std::wstring&) -> std::wstring { throw std::runtime_error("settings gone"); };
    SetServiceAccount(throwing);
    EXPECT_EQ(Request().failure, ResourceRequestFailure::Exception);
    // This text is also part of the line checked for the second throw, so the count of one has to
    // be taken before that throw happens.
    EXPECT_EQ(log.LinesWith({"标准异常，请求WSS失败"}).size(), 1u);
    // An int is not a std::exception, so it takes the other path, with its own log line but the
    // same result.
    throwing.serverValue = [](const std::wstring&) -> std::wstring { throw 5; };
    SetServiceAccount(throwing);
    EXPECT_EQ(Request().failure, ResourceRequestFailure::Exception);
    EXPECT_EQ(log.LinesWith({"非标准异常，请求WSS失败"}).size(), 1u);
    EXPECT_TRUE(svc::RequestsForRoute("resource").empty());
    // Puts a working account back, or the calls below would fail by the throw instead of for their
    // own reasons.
    UseServerValues(L"", L"");

    // Cancelled before the first request: nothing is asked.
    EXPECT_EQ(RequestRenewResources(kWin10Names, map_, [] { return true; }).failure, ResourceRequestFailure::Cancelled);
    EXPECT_TRUE(svc::RequestsForRoute("resource").empty());

    // A service that stalls past the limit fails like any other status.
    ServiceSettings s = settings_;
    // The limit of 1 s is well under the 5 s stall, so the client gives up first. The probe still
    // answers, which makes this Request and not NetworkDown.
    s.resourceLimitMs = 1000;
    SetServiceSettings(s);
    svc::Fault("resource", {{"kind", "stall"}, {"ms", 5000}});
    EXPECT_EQ(Request({"boot"}).failure, ResourceRequestFailure::Request);

    // Without a service nothing is sent.
    SetServiceSettings(DefaultServiceSettings());
    // Drops the stalled request from the record; otherwise the check for no requests below would
    // count it.
    svc::Reset();
    EXPECT_EQ(Request().failure, ResourceRequestFailure::Request);
    EXPECT_TRUE(svc::RequestsForRoute("resource").empty());
    // The map is not cleared anywhere in this test, so this covers all its runs: none of the
    // failures left a record.
    EXPECT_TRUE(map_.empty());
}

}  // namespace
