// How a resource transfer fails, per profile: short of space after a
// transfer or while writing, a network that is gone, a name the table does
// not know, a file that cannot be made, a cancel; each ends with the one
// page it names (none after a cancel) and takes no file.
#include <winsock2.h>

#include "tests/UI/renew/DownloadBench.h"

#include "UI/renew/DownloadProfile.h"
#include "UI/renew/DownloadValueCheck.h"
#include "app/ByteSize.h"
#include "base/TextConvert.h"
#include "tests/service/TestService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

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

// Writes until `limit` bytes have gone into the file, then fails with
// `error` (ERROR_DISK_FULL: the disk has filled).
BlockWriter FailingWriter(uint64_t limit, DWORD error)
{
    auto written = std::make_shared<uint64_t>(0);
    return [written, limit, error](HANDLE file, const char* data, DWORD size) {
        if (*written + size > limit) {
            SetLastError(error);
            return false;
        }
        DWORD done = 0;
        if (!WriteFile(file, data, size, &done, nullptr)) return false;
        *written += done;
        return true;
    };
}

}  // namespace

TEST(DownloadFailures, TooLittleSpaceNamesTheDriveAndTheMissingBytesPlusOneGiB)
{
    struct Case {
        const char* what;
        int64_t claimedExtra;  // the record says this much more than the server has
        DWORD writeError;      // 0: every write succeeds
        const char* need;
        int64_t claimedSize = 0;  // else what the record says
    } cases[] = {
        // 256 MiB short after a complete transfer, with 1 GiB free.
        {"short transfer", 268435456, 0, "1.25GB"},
        // The disk fills after 64 KiB of a 1 MiB file: what is missing and
        // 1 GiB, as the log names it.
        {"disk full", 0, ERROR_DISK_FULL, nullptr},
        // Another write failure: the same, and one page only.
        {"write fault", 0, ERROR_WRITE_FAULT, nullptr},
        // The largest file a disk holds: the page names what is missing.
        {"the largest size", 0, 0, "8192.00TB", kLargestServiceFileBytes},
    };
    for (const ProfileCase& p : Profiles()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(p.name) + ": " + c.what);
            DownloadBench bench(BenchOptions{.freeBytes = kGiB});
            RenewResourceInfo r = bench.Resource("OVWinPE_v2.3_online", "pe-online.wim");
            r.file_size = c.claimedSize ? c.claimedSize : r.file_size + c.claimedExtra;
            auto core = bench.Core(p.profile);
            if (c.writeError != 0) core->SetBlockWriter(FailingWriter(65536, c.writeError));
            EXPECT_EQ(core->DownloadResources({{r.name, r}}, bench.Folders()), DownloadOutcome::kFailed);
            const auto reports = bench.reporter.Reports();
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].kind, DownloadFailure::kNeedSpace);
            EXPECT_EQ(reports[0].drive, L'D');
            const std::string log = bench.Log();
            const size_t at = log.find("需求空间=");
            ASSERT_NE(at, std::string::npos);
            const int64_t need = std::stoll(log.substr(at + std::string("需求空间=").size()));
            EXPECT_GT(need, static_cast<int64_t>(kGiB));
            EXPECT_LE(need, static_cast<int64_t>(kGiB) + r.file_size);
            EXPECT_EQ(reports[0].neededSpace, SizeWithUnit::ToText(ChooseSizeUnit(SizeInBytes(need))));
            if (c.need) {
                EXPECT_EQ(base::Utf8FromWide(reports[0].neededSpace), c.need);
            }
            EXPECT_EQ(bench.Count("[" + std::string(p.online ? "在线资源" : "U盘资源") + "] 下载失败"),
                      bench.Count("下载失败"));
            EXPECT_EQ(bench.Count("原因=磁盘空间不足(写入失败)"), c.writeError == ERROR_DISK_FULL ? 1u : 0u);
            EXPECT_EQ(bench.Count("原因=磁盘空间不足\r\n") + bench.Count("原因=磁盘空间不足\n"), 1u);
        }
    }
}

// A transport error is a lost network only when the probe fails too; a
// status the server answered with (404 on every request) is an HTTP
// failure whatever the probe says: two attempts, then the failure page.
TEST(DownloadFailures, ATransferThatFailsTwiceEndsOnThePageItsCauseNames)
{
    struct Case {
        const char* what;
        bool refused;       // the files' address refuses connections
        int status;         // else the status every request is answered with
        bool probeRefused;  // the network probe fails too
        bool networkPage;
    } cases[] = {
        {"refused, network up", true, 0, false, false},
        {"refused, network gone", true, 0, true, true},
        {"404 always, network up", false, 404, false, false},
        {"404 always, network gone", false, 404, true, false},
    };
    for (const ProfileCase& p : Profiles()) {
        for (const bool image : {false, true}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(p.name) + (image ? ": image over HTTP: " : ": resource: ") + c.what);
                DownloadBench bench;
                if (c.probeRefused) {
                    ServiceSettings settings = CurrentServiceSettings();
                    settings.probeUrl = svc::RefusedUrl("/probe/");
                    SetServiceSettings(settings);
                }
                if (!c.refused) svc::Fault("files", {{"kind", "status"}, {"status", c.status}, {"times", 0}});
                RenewResourceInfo r = bench.Resource("boot", "boot.sdi");
                SystemImageMirror m = bench.Image();
                if (c.refused) {
                    r.url = svc::RefusedUrl("/files/boot.sdi");
                    m.mirror_url = svc::RefusedUrl("/files/{sp}/image.iso");
                }
                auto core = bench.Core(p.profile);
                const DownloadOutcome outcome = image ? core->DownloadImageOverHttp(m, bench.ImageFolder())
                                                      : core->DownloadResources({{r.name, r}}, bench.Folders());
                EXPECT_EQ(outcome, DownloadOutcome::kFailed);
                const auto reports = bench.reporter.Reports();
                ASSERT_EQ(reports.size(), 1u);
                const DownloadFailure failed =
                    image ? DownloadFailure::kImageDownload : DownloadFailure::kResourceDownload;
                EXPECT_EQ(reports[0].kind, c.networkPage ? DownloadFailure::kNetworkUnavailable : failed);
                const size_t attempts = c.networkPage ? 1u : 2u;
                EXPECT_EQ(bench.Count("错误码=0x"), attempts);
                if (!c.refused) {
                    EXPECT_EQ(svc::RequestsForRoute("files").size(), attempts);
                    EXPECT_EQ(bench.Count("HTTP状态=404 原因=服务器应答异常"), attempts);
                }
                EXPECT_EQ(bench.Count("原因=本地网络不可用"), c.networkPage ? 1u : 0u);
                EXPECT_EQ(bench.Count(image ? "原因=HTTP下载不完整" : "原因=文件不完整或校验失败"),
                          c.networkPage ? 0u : 1u);
                const std::wstring target = image ? bench.ImagePath(m) : bench.TargetOf(r);
                EXPECT_FALSE(bench.Exists(target) && !bench.Get(target).empty()) << "no error page is kept as the file";
            }
        }
    }
}

TEST(DownloadFailures, UnknownNamesAndFilesThatCannotBeMadeEndBeforeATransfer)
{
    for (const ProfileCase& p : Profiles()) {
        SCOPED_TRACE(p.name);
        {
            DownloadBench bench;
            RenewResourceInfo r = bench.Resource("Devices_Win11x64_db", "Devices_Win10x64.db");
            auto core = bench.Core(p.profile);
            EXPECT_EQ(core->DownloadResources({{r.name, r}}, bench.Folders()), DownloadOutcome::kFailed);
            ASSERT_EQ(bench.reporter.Reports().size(), 1u);
            EXPECT_EQ(bench.reporter.Reports()[0].kind, DownloadFailure::kResourceDownload);
            EXPECT_EQ(bench.Count("原因=无法定位存放目录"), 1u);
            EXPECT_TRUE(svc::RequestsForRoute("files").empty());
        }
        {
            // The online profile knows only the packages of the PE setting.
            DownloadBench bench;
            RenewResourceInfo r =
                bench.Resource(p.online ? "OVWinPE_Plus_online" : "OVWinPE_v2.3_udisk", "pe-udisk.7z");
            auto core = bench.Core(p.profile);
            EXPECT_EQ(core->DownloadResources({{r.name, r}}, bench.Folders()),
                      p.online ? DownloadOutcome::kFailed : DownloadOutcome::kDone);
        }
        {
            DownloadBench bench;
            RenewResourceInfo r = bench.Resource("win7-fix-KB4490628-x64", "boot.sdi");
            ov_test::RemoveTree(bench.OnDisk(bench.WorkFolder() + L"\\upgrades"));
            auto core = bench.Core(p.profile);
            EXPECT_EQ(core->DownloadResources({{r.name, r}}, bench.Folders()), DownloadOutcome::kFailed);
            ASSERT_EQ(bench.reporter.Reports().size(), 1u);
            EXPECT_EQ(bench.reporter.Reports()[0].kind, DownloadFailure::kResourceFileCreate);
            EXPECT_EQ(bench.Count("原因=无法创建文件 系统错误=0x3"), 1u);
        }
    }
}

TEST(DownloadFailures, ACancelStopsTheTransferAtTheNextBlockWithoutAPage)
{
    for (const ProfileCase& p : Profiles()) {
        SCOPED_TRACE(p.name);
        DownloadBench bench;
        svc::Fault("files", {{"kind", "rate"}, {"bytes_per_s", 262144}});
        RenewResourceInfo r = bench.Resource("OVWinPE_v2.3_online", "pe-online.wim");
        auto core = bench.Core(p.profile);
        auto context = bench.context;
        int blocks = 0;
        core->SetBlockWriter([&](HANDLE file, const char* data, DWORD size) {
            if (++blocks == 2) context->cancel = 1;
            DWORD done = 0;
            return WriteFile(file, data, size, &done, nullptr) != FALSE;
        });
        EXPECT_EQ(core->DownloadResources({{r.name, r}}, bench.Folders()), DownloadOutcome::kCancelled);
        EXPECT_TRUE(bench.reporter.Reports().empty());
        EXPECT_EQ(bench.Count("程序关闭，下载任务中断"), 1u);
        EXPECT_EQ(blocks, 2);
        EXPECT_EQ(svc::RequestsForRoute("files").size(), 1u);
        EXPECT_EQ(svc::RequestsForRoute("download_log").size(), 0u);
    }
}

TEST(DownloadFailures, ACancelEndsATransferThatReceivesNothing)
{
    DownloadBench bench;
    svc::Fault("files", {{"kind", "stall"}, {"ms", 60000}});
    RenewResourceInfo r = bench.Resource("boot", "boot.sdi");
    auto core = bench.Core(UDiskDownloadProfile());
    auto context = bench.context;
    // The cancel comes once the service holds the request, so that it meets
    // a transfer waiting for a reply, however slowly the transfer started.
    std::atomic<bool> returned{false}, heldWhenCancelled{false};
    std::chrono::steady_clock::time_point cancelledAt;
    std::thread canceller([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!returned && svc::RequestsForRoute("files").empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        heldWhenCancelled = !returned && !svc::RequestsForRoute("files").empty();
        cancelledAt = std::chrono::steady_clock::now();
        context->cancel = 1;
    });
    EXPECT_EQ(core->DownloadResources({{r.name, r}}, bench.Folders()), DownloadOutcome::kCancelled);
    const auto ended = std::chrono::steady_clock::now();
    returned = true;
    canceller.join();
    EXPECT_TRUE(heldWhenCancelled) << "the cancel came before the transfer was held";
    // The service holds the reply for 60 s: only a transfer that the cancel
    // did not end comes near this.
    EXPECT_LT(ended - cancelledAt, std::chrono::seconds(10));
    EXPECT_TRUE(bench.reporter.Reports().empty());
}
