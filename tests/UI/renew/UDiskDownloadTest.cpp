// The USB download task's downloads, headless: the resources and the image
// on the USB profile, the counters at the end, the three seconds before the
// make page; and through the USB step, an exception that ends inside the
// task instead of waiting in the scheduler for the next start.
#include <winsock2.h>

#include "tests/UI/renew/DownloadBench.h"

#include "UI/renew/DownloadProfile.h"
#include "UI/udisk/UDiskDownloads.h"
#include "UI/udisk/UDiskRenewDownloadHandler.h"
#include "UI/udisk/UDiskRenewHandler.h"
#include "app/TaskScheduler.h"
#include "tests/service/TestService.h"

#include <gtest/gtest.h>

namespace svc = test_service;
using namespace renew_test;

namespace {

SelectedSystemImageInfo Chosen(const DownloadBench& bench)
{
    SelectedSystemImageInfo image;
    image.system_val = "win10";
    image.system_name = "Windows 10";
    image.mirror = bench.Image();
    return image;
}

}  // namespace

TEST(UDiskDownload, ResourcesThenTheImageThenTheCountersAtTheEnd)
{
    DownloadBench bench;
    RenewResourceMap resources;
    for (const auto& [name, file] :
         {std::pair{"boot", "boot.sdi"}, {"OVWinPE_v2.3_udisk", "pe-udisk.7z"}, {"DaemonX64_v1.1", "DaemonX64.exe"}})
        resources[name] = bench.Resource(name, file);
    auto core = bench.Core(UDiskDownloadProfile());
    const UDiskDownloadFolders folders{bench.WorkFolder(), bench.InstallRoot()};
    EXPECT_EQ(RunUDiskDownloads(*core, bench.counters, resources, folders, Chosen(bench)), DownloadOutcome::kDone);
    EXPECT_TRUE(bench.reporter.Reports().empty());
    EXPECT_EQ(bench.Get(bench.ImagePath(bench.Image())), bench.Bytes("image.iso"));
    EXPECT_EQ(bench.Get(bench.InstallRoot() + L"\\x64\\DaemonX64.exe"), bench.Bytes("DaemonX64.exe"));
    EXPECT_EQ(bench.counters.systemPercent.load(), 100);
    EXPECT_EQ(bench.counters.systemCount.load(), 1);
    EXPECT_EQ(bench.counters.filePercent.load(), 100);
    EXPECT_EQ(bench.counters.fileCount.load(), 3);
    ASSERT_FALSE(bench.Waits().empty());
    EXPECT_EQ(bench.Waits().back(), 3000u);
    // A record for every resource and one for the image.
    EXPECT_EQ(svc::RequestsForRoute("download_log").size(), 4u);
}

TEST(UDiskDownload, AnExceptionEndsInsideTheTaskAndLeavesNothingForTheNextStart)
{
    DownloadBench bench;
    UDiskRenewHandler page;
    UDiskRenewDownloadHandler& step = page.Download();
    RenewResourceInfo r = bench.Resource("boot", "boot.sdi");
    r.url = "https://localhost/files/boot.sdi?";  // the HTTP client refuses this address
    step.resources[r.name] = r;

    task_scheduler::Scheduler& scheduler = step.Scheduler();
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        std::atomic<int> outcome{-1};
        ASSERT_TRUE(scheduler
                        .Add(task_scheduler::MakeTopTask(UDiskRenewDownloadHandler::kDownloadTaskId,
                                                         [&](const std::shared_ptr<task_scheduler::Context>& context) {
                                                             outcome = static_cast<int>(step.DownloadResourcesAndImage(
                                                                 context, bench.WorkFolder(), Chosen(bench)));
                                                             return 0;
                                                         }))
                        .Ok());
        EXPECT_NO_THROW(scheduler.WaitTask(UDiskRenewDownloadHandler::kDownloadTaskId));
        EXPECT_EQ(outcome.load(), static_cast<int>(DownloadOutcome::kFailed));
    }
    EXPECT_EQ(bench.Count("发生未知异常"), 2u);
}
