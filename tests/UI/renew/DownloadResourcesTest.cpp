// The download core's resources, per profile, against the emulator's files:
// what is kept, resumed, deleted and fetched, the order, the percents, the
// space page, a cancel, and the records and log lines of each workflow.
#include <winsock2.h>

#include "tests/UI/renew/DownloadBench.h"

#include "UI/renew/DownloadProfile.h"
#include "base/TextConvert.h"
#include "tests/service/TestService.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace svc = test_service;
using namespace renew_test;

namespace {

struct ProfileCase {
    const char* name;
    DownloadProfile profile;
    bool online;
};

std::vector<ProfileCase> Profiles()
{
    return {{"online", OnlineDownloadProfile(false), true}, {"usb", UDiskDownloadProfile(), false}};
}

// The files route's requests whose path ends in `file`, oldest first.
std::vector<nlohmann::json> FileRequests(const std::string& file)
{
    std::vector<nlohmann::json> out;
    for (const nlohmann::json& r : svc::RequestsForRoute("files")) {
        const std::string path = r.value("path", "");
        if (path.size() >= file.size() && path.compare(path.size() - file.size(), file.size(), file) == 0)
            out.push_back(r);
    }
    return out;
}

std::string RangeOf(const nlohmann::json& request)
{
    const auto values = svc::HeaderValues(request, "Range");
    return values.empty() ? std::string() : values[0];
}

std::vector<nlohmann::json> Records()
{
    std::vector<nlohmann::json> out;
    for (const nlohmann::json& r : svc::RequestsForRoute("download_log")) {
        const nlohmann::json outer = nlohmann::json::parse(svc::RecordedBody(r));
        out.push_back(nlohmann::json::parse(outer.at("data").get<std::string>()));
    }
    return out;
}

// A block writer that notes the percent shown before each block.
BlockWriter NotingWriter(DownloadBench& bench, std::vector<int32_t>& seen, bool image)
{
    return [&bench, &seen, image](HANDLE file, const char* data, DWORD size) {
        seen.push_back(image ? bench.counters.systemPercent.load() : bench.counters.filePercent.load());
        DWORD written = 0;
        return WriteFile(file, data, size, &written, nullptr) && written == size;
    };
}

}  // namespace

// A file already in place, half a file, a Daemon of another size and a file
// one byte too long: each ends as the fixture's bytes; the transfer starts
// where the Part says, and each workflow logs and records what it did.
TEST(DownloadResources, FilesFoundInPlaceAreKeptResumedOrFetchedWhole)
{
    struct Case {
        const char* what;
        const char* name;
        const char* file;
        int64_t present;    // leading bytes of the file already there; -1: the file and one byte more
        const char* range;  // the Range of the one transfer; nullptr: no transfer
    } cases[] = {
        {"complete", "Devices_Win10x64_db", "Devices_Win10x64.db", 65536, nullptr},
        {"half", "boot", "boot.sdi", 131072, "bytes=131072-"},
        {"daemon of another size", "DaemonX64_v1.1", "DaemonX64.exe", 1000, ""},
        {"too long", "Devices_Win10x64_7z", "Devices_Win10x64.7z", -1, ""},
    };
    for (const ProfileCase& p : Profiles()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(p.name) + ": " + c.what);
            DownloadBench bench;
            const std::string bytes = bench.Bytes(c.file);
            const RenewResourceInfo r = bench.Resource(c.name, c.file);
            const std::wstring target = bench.TargetOf(r);
            CreateDirectoryW(bench.OnDisk(target.substr(0, target.rfind(L'\\'))).c_str(), nullptr);
            bench.Put(target, c.present < 0 ? bytes + "x" : bytes.substr(0, static_cast<size_t>(c.present)));

            std::vector<int32_t> percents;
            auto core = bench.Core(p.profile);
            core->SetBlockWriter(NotingWriter(bench, percents, false));
            ASSERT_EQ(core->DownloadResources({{c.name, r}}, bench.Folders()), DownloadOutcome::kDone);
            EXPECT_EQ(bench.Get(target), bytes);
            EXPECT_TRUE(bench.reporter.Reports().empty());

            const auto requests = FileRequests(c.file);
            if (c.range == nullptr) {
                EXPECT_TRUE(requests.empty());
            } else {
                ASSERT_EQ(requests.size(), 1u);
                EXPECT_EQ(RangeOf(requests[0]), c.range);
            }
            if (c.present == 131072) {
                // The file's own percent starts at the half already there.
                ASSERT_GE(percents.size(), 2u);
                EXPECT_EQ(percents[0], 0);
                EXPECT_GE(percents[1], 50);
                EXPECT_EQ(bench.Count("继续下载，偏移量：131072"), 1u);
            }
            const bool foundComplete = c.range == nullptr;
            EXPECT_EQ(bench.Count("下载完成"), 1u);
            EXPECT_EQ(bench.Count("已经存在，跳过下载"), foundComplete && p.online ? 1u : 0u);
            // Online a file found in place sends no record; USB it does.
            const auto records = Records();
            ASSERT_EQ(records.size(), foundComplete && p.online ? 0u : 1u);
            if (!records.empty()) {
                EXPECT_EQ(records[0].at("download_mode"), "http");
                EXPECT_EQ(records[0].at("status"), "200");
                EXPECT_EQ(records[0].at("file_size"), std::to_string(bytes.size()));
                EXPECT_EQ(records[0].at("file_url"), r.url);
            }
            EXPECT_EQ(bench.counters.fileCount.load(), 1);
            EXPECT_EQ(bench.counters.filePercent.load(), 100);
            EXPECT_EQ(bench.Count("正在下载文件："), p.online ? 1u : 0u);
        }
    }
}

// Three resources: fetched in the byte order of their names, the percent at
// 33, 66 and 100 as each ends, a pause of a second before each; online the
// Wi-Fi profiles are exported after each one.
TEST(DownloadResources, ResourcesGoInNameOrderAndShareThePercent)
{
    for (const ProfileCase& p : Profiles()) {
        SCOPED_TRACE(p.name);
        DownloadBench bench;
        RenewResourceMap resources;
        for (const auto& [name, file] : {std::pair{"boot", "boot.sdi"},
                                         {"DaemonX86_v1.1", "DaemonX86.exe"},
                                         {"Devices_Win10x64_db", "Devices_Win10x64.db"}})
            resources[name] = bench.Resource(name, file);
        auto core = bench.Core(p.profile);
        ASSERT_EQ(core->DownloadResources(resources, bench.Folders()), DownloadOutcome::kDone);

        std::vector<std::string> order;
        for (const nlohmann::json& r : svc::RequestsForRoute("files")) order.push_back(r.value("path", ""));
        EXPECT_EQ(order,
                  (std::vector<std::string>{"/files/DaemonX86.exe", "/files/Devices_Win10x64.db", "/files/boot.sdi"}))
            << "upper case sorts before lower case, as bytes do";
        EXPECT_EQ(bench.Waits(), (std::vector<DWORD>{1000, 1000, 1000}));
        EXPECT_EQ(bench.FileCountersAtWaits(), (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {33, 1}, {66, 2}}));
        EXPECT_EQ(bench.counters.fileCount.load(), 3);
        EXPECT_EQ(bench.counters.filePercent.load(), 100);

        // Online the profiles are exported after each file, into the work
        // folder as netsh is told it (D: is the test's folder).
        const auto calls = bench.netsh.Arguments();
        ASSERT_EQ(calls.size(), p.online ? 3u : 0u);
        for (const std::wstring& call : calls)
            EXPECT_EQ(call, L"wlan export profile key=clear folder=D:\\$$OVSysRefitTeluroLy$$\\wifi_backup");
        EXPECT_EQ(bench.Exists(bench.WorkFolder() + L"\\wifi_backup\\Wi-Fi-HomeNet.xml"), p.online);
    }
}

TEST(DownloadResources, FilePercentIs33And66AfterTheFirstTwoOfThree)
{
    MultiFileProgress progress;
    progress.SetTotal(3);
    std::vector<uint64_t> ends;
    for (int i = 0; i < 3; ++i) {
        progress.NextFile();
        ends.push_back(progress.GetTotalPercent(100));
    }
    EXPECT_EQ(ends, (std::vector<uint64_t>{33, 66, 100}));
    progress.Reset();
    progress.SetTotal(3);
    progress.NextFile();
    progress.NextFile();
    EXPECT_EQ(progress.GetTotalPercent(50), 50u);
    // No file, or none started: nothing divides by zero.
    MultiFileProgress empty;
    EXPECT_EQ(empty.GetTotalPercent(100), 0u);
    empty.NextFile();
    EXPECT_EQ(empty.GetTotalPercent(100), 0u);
}

// A server without byte ranges sends a resumed file whole: the part already
// there is deleted and the next attempt fetches the file from its start,
// for a resource and for the image over HTTP.
TEST(DownloadResources, AServerWithoutRangesGetsThePartDeletedAndTheFileFetchedWhole)
{
    for (const ProfileCase& p : Profiles()) {
        for (const bool image : {false, true}) {
            SCOPED_TRACE(std::string(p.name) + (image ? ": image" : ": resource"));
            DownloadBench bench(BenchOptions{.knobs = {{"refuse_start", true}}});
            const std::string file = image ? "image.iso" : "boot.sdi";
            const std::string bytes = bench.Bytes(file);
            const RenewResourceInfo r = bench.Resource("boot", file);
            const SystemImageMirror mirror = bench.Image();
            const std::wstring target = image ? bench.ImagePath(mirror) : bench.TargetOf(r);
            bench.Put(target, bytes.substr(0, bytes.size() / 2));
            svc::Fault("files", {{"kind", "whole"}, {"times", 0}});

            auto core = bench.Core(p.profile);
            const DownloadOutcome outcome = image ? core->DownloadImageOverHttp(mirror, bench.ImageFolder())
                                                  : core->DownloadResources({{r.name, r}}, bench.Folders());
            ASSERT_EQ(outcome, DownloadOutcome::kDone);
            EXPECT_EQ(bench.Get(target), bytes);
            EXPECT_TRUE(bench.reporter.Reports().empty());
            const auto requests = FileRequests(file);
            ASSERT_EQ(requests.size(), 2u);
            EXPECT_EQ(RangeOf(requests[0]), "bytes=" + std::to_string(bytes.size() / 2) + "-");
            EXPECT_EQ(RangeOf(requests[1]), "");
            EXPECT_EQ(bench.Count("原因=服务器不支持断点续传"), 1u);
        }
    }
}
