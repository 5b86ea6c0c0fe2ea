// The engine's two bounds: a task that stops growing, and a task that does
// not stop when told, each end the attempt as failed after its limit (short
// here), and the image still ends intact; a cancel ends the wait at once.
#include <winsock2.h>

#include "tests/UI/renew/DownloadBench.h"

#include "UI/renew/DownloadProfile.h"
#include "tests/service/TestService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace svc = test_service;
using namespace renew_test;

namespace {

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

size_t HttpRequests()
{
    size_t n = 0;
    for (const nlohmann::json& r : svc::RequestsForRoute("files"))
        if (!svc::HeaderValues(r, "User-Agent").empty()) ++n;
    return n;
}

}  // namespace

TEST(DownloadEngineBounds, AStalledTaskFailsItsAttemptsAndHttpCompletesTheImage)
{
    for (const DownloadProfile& profile : {OnlineDownloadProfile(false), UDiskDownloadProfile()}) {
        SCOPED_TRACE(profile.imageTag);
        BenchOptions options;
        options.knobs = {{"stall_at", 40}};
        options.stallMs = 1500;
        options.engineStopMs = 3000;
        DownloadBench bench(options);
        const std::string bytes = bench.Bytes("image.iso");
        const SystemImageMirror image = bench.Image();
        auto core = bench.Core(profile);
        ASSERT_EQ(core->DownloadImage(image, bench.ImageFolder()), DownloadOutcome::kDone);
        EXPECT_EQ(bench.Get(bench.ImagePath(image)), bytes);
        EXPECT_EQ(bench.Count("原因=下载停滞"), 2u);
        EXPECT_EQ(Count(bench.EngineLog(), "xl_dl_start_task"), 2u);
        EXPECT_EQ(HttpRequests(), 1u);
        EXPECT_TRUE(bench.reporter.Reports().empty());
    }
}

TEST(DownloadEngineBounds, ATaskThatNeverStopsFailsItsAttemptAfterTheStopLimit)
{
    BenchOptions options;
    options.knobs = {{"stay_running", true}};
    options.stallMs = 1000;
    options.engineStopMs = 1500;
    DownloadBench bench(options);
    const std::string bytes = bench.Bytes("image.iso");
    const SystemImageMirror image = bench.Image();
    auto core = bench.Core(UDiskDownloadProfile());
    const auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(core->DownloadImage(image, bench.ImageFolder()), DownloadOutcome::kDone);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(60));
    EXPECT_EQ(bench.Count("原因=下载任务无法停止"), 2u);
    // The engine finished the file although it kept its task running: the
    // file is intact, so no HTTP transfer is needed.
    EXPECT_EQ(bench.Get(bench.ImagePath(image)), bytes);
    EXPECT_EQ(HttpRequests(), 0u);
    EXPECT_GE(Count(bench.EngineLog(), "xl_dl_stop_task"), 4u);
    // The Part's pauses around the stop loop, on the clock.
    const auto waits = bench.Waits();
    EXPECT_EQ(std::count(waits.begin(), waits.end(), 3000u), 4);
}

TEST(DownloadEngineBounds, ACancelEndsTheWaitForAStalledTask)
{
    BenchOptions options;
    options.knobs = {{"stall_at", 10}};
    DownloadBench bench(options);
    auto core = bench.Core(OnlineDownloadProfile(false));
    auto context = bench.context;
    std::thread canceller([context] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        context->cancel = 1;
    });
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(core->DownloadImage(bench.Image(), bench.ImageFolder()), DownloadOutcome::kCancelled);
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(20));
    EXPECT_TRUE(bench.reporter.Reports().empty());
    EXPECT_EQ(HttpRequests(), 0u);
}
