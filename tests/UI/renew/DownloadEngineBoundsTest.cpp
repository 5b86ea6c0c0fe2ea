// The engine's two bounds: a task that stops growing, and a task that does
// not stop when told, each end the attempt as failed after its limit, and
// the image still ends intact; a cancel ends the wait at once. The limits
// are the program's own; the test moves the program clock past one only
// once the engine does what the limit waits for (stands still, or runs on
// when told to stop), so that a busy machine's pause in a sound transfer
// never counts.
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
        DownloadBench bench(options);
        const std::string bytes = bench.Bytes("image.iso");
        const SystemImageMirror image = bench.Image();
        auto core = bench.Core(profile);
        ClockDriver clock(bench, [&](ClockDriver& d) {
            for (size_t attempt = 1; attempt <= 2; ++attempt) {
                // The engine fetches no more and its task runs on.
                if (!d.WaitFor([&] { return Count(bench.EngineLog(), " stalls at 40%") >= attempt; },
                               "the engine's stall in attempt " + std::to_string(attempt)))
                    return;
                if (!d.MoveOnUntil(
                        options.stallMs, [&] { return bench.Count("原因=下载停滞") >= attempt; },
                        "the stall's line of attempt " + std::to_string(attempt)))
                    return;
            }
        });
        ASSERT_EQ(core->DownloadImage(image, bench.ImageFolder()), DownloadOutcome::kDone);
        clock.Finish();
        EXPECT_EQ(bench.Get(bench.ImagePath(image)), bytes);
        // The HTTP transfer after them ran on the real clock, with the limit
        // in force: it did not stall.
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
    DownloadBench bench(options);
    const std::string bytes = bench.Bytes("image.iso");
    const SystemImageMirror image = bench.Image();
    auto core = bench.Core(UDiskDownloadProfile());
    ClockDriver clock(bench, [&](ClockDriver& d) {
        for (size_t attempt = 1; attempt <= 2; ++attempt) {
            const std::string which = " of attempt " + std::to_string(attempt);
            // The engine has the whole file and its task runs on: nothing
            // grows any more.
            if (!d.WaitFor([&] { return Count(bench.EngineLog(), " done, ") >= attempt; }, "the engine's end" + which))
                return;
            if (!d.MoveOnUntil(
                    options.stallMs, [&] { return bench.Count("原因=下载停滞") >= attempt; },
                    "the stall's line" + which))
                return;
            // Told twice to stop, the task still runs.
            const size_t told = Count(bench.EngineLog(), "xl_dl_stop_task");
            if (!d.WaitFor([&] { return Count(bench.EngineLog(), "xl_dl_stop_task") >= told + 2; },
                           "two stops" + which))
                return;
            if (!d.MoveOnUntil(
                    options.engineStopMs, [&] { return bench.Count("原因=下载任务无法停止") >= attempt; },
                    "the stop limit's line" + which))
                return;
        }
    });
    const auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(core->DownloadImage(image, bench.ImageFolder()), DownloadOutcome::kDone);
    clock.Finish();
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(60));
    // Each attempt ended only once the file was whole.
    const std::string whole = std::to_string(bytes.size()) + " bytes";
    EXPECT_EQ(bench.Count("已下载=" + whole + " 目标大小=" + whole + " 原因=下载停滞"), 2u);
    EXPECT_EQ(bench.Count("原因=下载任务无法停止"), 2u);
    // The engine finished the file although it kept its task running: the
    // file is intact, so no HTTP transfer is needed.
    EXPECT_EQ(bench.Get(bench.ImagePath(image)), bytes);
    EXPECT_EQ(HttpRequests(), 0u);
    EXPECT_GE(Count(bench.EngineLog(), "xl_dl_stop_task"), 4u);
    // The pauses around the stop loop, on the clock.
    const auto waits = bench.Waits();
    EXPECT_EQ(std::count(waits.begin(), waits.end(), 3000u), 4);
}

TEST(DownloadEngineBounds, ACancelEndsTheWaitForAStalledTask)
{
    BenchOptions options;
    options.knobs = {{"stall_at", 10}};
    DownloadBench bench(options);
    auto core = bench.Core(OnlineDownloadProfile(false));
    // The cancel comes while the product waits on the stalled task.
    ClockDriver canceller(bench, [&](ClockDriver& d) {
        if (d.WaitFor([&] { return Count(bench.EngineLog(), " stalls at 10%") >= 1; }, "the engine's stall"))
            bench.context->cancel = 1;
    });
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(core->DownloadImage(bench.Image(), bench.ImageFolder()), DownloadOutcome::kCancelled);
    canceller.Finish();
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(20));
    EXPECT_TRUE(bench.reporter.Reports().empty());
    EXPECT_EQ(HttpRequests(), 0u);
}
