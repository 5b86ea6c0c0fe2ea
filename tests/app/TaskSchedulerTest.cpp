#include "app/TaskScheduler.h"

#include "base/Handles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <regex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace task_scheduler;
using namespace std::chrono_literals;

namespace {

// A task that blocks until released, so that later tasks stay queued.
struct Gate {
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released{release.get_future().share()};

    TaskFunc Body(int result = 0)
    {
        return [this, result](const std::shared_ptr<Context>&) {
            entered.set_value();
            released.wait();
            return result;
        };
    }
};

// Queued behind a busy worker: a hint other than 0 and 1 starts no worker.
std::shared_ptr<TopTask> QueuedTask(const std::string& id, TaskFunc body)
{
    auto task = MakeTopTask(id, std::move(body));
    task->hint = 2;
    return task;
}

}  // namespace

TEST(TaskScheduler, ResultTextsFollowTheCode)
{
    AddResult r;
    EXPECT_STREQ(r.Text(), "None Error");
    r.code = AddResult::kIdExists;
    EXPECT_STREQ(r.Text(), "ID Exists");
    r.code = AddResult::kIdNotExists;
    EXPECT_STREQ(r.Text(), "ID Not Exists");
}

TEST(TaskScheduler, NewTaskIdIsALowerCaseUuid)
{
    const std::string a = NewTaskId();
    const std::string b = NewTaskId();
    EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"))) << a;
    EXPECT_NE(a, b);
}

TEST(TaskScheduler, UnknownIdsReportIdNotExists)
{
    Scheduler s(4);
    EXPECT_EQ(s.CancelTask("nope").code, AddResult::kIdNotExists);
    EXPECT_EQ(s.WaitTask("nope").code, AddResult::kIdNotExists);
    bool idle = false;
    EXPECT_EQ(s.IsTaskIdle("nope", idle).code, AddResult::kIdNotExists);
    EXPECT_TRUE(idle);
}

TEST(TaskScheduler, AnIdAddedTwiceWhilePendingIsRefusedThenReplacedOnceFinished)
{
    Scheduler s(4);
    Gate gate;
    std::atomic<int> secondRuns{0};

    ASSERT_EQ(s.Add(MakeTopTask("FORMAT_DEVICE", gate.Body(7))).code, AddResult::kNone);
    gate.entered.get_future().wait();

    auto refused = s.Add(MakeTopTask("FORMAT_DEVICE", [&](const std::shared_ptr<Context>&) {
        ++secondRuns;
        return 0;
    }));
    EXPECT_EQ(refused.code, AddResult::kIdExists);
    EXPECT_STREQ(refused.Text(), "ID Exists");

    bool idle = true;
    EXPECT_EQ(s.IsTaskIdle("FORMAT_DEVICE", idle).code, AddResult::kNone);
    EXPECT_FALSE(idle);

    gate.release.set_value();
    EXPECT_EQ(s.WaitTask("FORMAT_DEVICE").code, AddResult::kNone);
    EXPECT_EQ(s.IsTaskIdle("FORMAT_DEVICE", idle).code, AddResult::kNone);
    EXPECT_TRUE(idle);

    EXPECT_EQ(s.Add(MakeTopTask("FORMAT_DEVICE",
                                [&](const std::shared_ptr<Context>&) {
                                    ++secondRuns;
                                    return 0;
                                }))
                  .code,
              AddResult::kNone);
    s.WaitTask("FORMAT_DEVICE");
    EXPECT_EQ(secondRuns.load(), 1);
}

TEST(TaskScheduler, ATaskCancelledWhileQueuedStillRunsAndSeesTheFlag)
{
    Scheduler s(1);
    Gate gate;
    ASSERT_TRUE(s.Add(MakeTopTask("first", gate.Body())).Ok());
    gate.entered.get_future().wait();

    std::atomic<int> seenFlag{-1};
    std::shared_ptr<Context> seenContext;
    ASSERT_TRUE(s.Add(QueuedTask("second", [&](const std::shared_ptr<Context>& ctx) {
                     seenFlag = ctx->cancel.load();
                     seenContext = ctx;
                     return 42;
                 })).Ok());

    EXPECT_EQ(s.CancelTask("second").code, AddResult::kNone);
    gate.release.set_value();
    EXPECT_TRUE(s.WaitTask("second").Ok());
    EXPECT_EQ(seenFlag.load(), 1);
    ASSERT_TRUE(seenContext);
    EXPECT_EQ(seenContext->result, 42);
    EXPECT_EQ(seenContext->state, Context::kFinished);
    EXPECT_NE(seenContext->threadId, 0u);
}

TEST(TaskScheduler, OneWorkerDrainsTheQueueInOrder)
{
    Scheduler s(1);
    Gate gate;
    ASSERT_TRUE(s.Add(MakeTopTask("gate", gate.Body())).Ok());
    gate.entered.get_future().wait();

    std::vector<int> order;
    std::mutex orderLock;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(s.Add(QueuedTask("t" + std::to_string(i), [&, i](const std::shared_ptr<Context>&) {
                         std::lock_guard<std::mutex> g(orderLock);
                         order.push_back(i);
                         return 0;
                     })).Ok());
    }
    gate.release.set_value();
    s.WaitTask("t4");
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(TaskScheduler, BodiesOverlapOnSeveralWorkers)
{
    Scheduler s(2);
    std::promise<void> aStarted, bStarted;
    auto aSeen = aStarted.get_future().share();
    auto bSeen = bStarted.get_future().share();
    std::atomic<bool> bothMet{true};

    s.Add(MakeTopTask("a", [&](const std::shared_ptr<Context>&) {
        aStarted.set_value();
        if (bSeen.wait_for(10s) != std::future_status::ready) bothMet = false;
        return 0;
    }));
    s.Add(MakeTopTask("b", [&](const std::shared_ptr<Context>&) {
        bStarted.set_value();
        if (aSeen.wait_for(10s) != std::future_status::ready) bothMet = false;
        return 0;
    }));
    s.WaitTask("a");
    s.WaitTask("b");
    EXPECT_TRUE(bothMet.load());
}

TEST(TaskScheduler, WaitTaskRethrowsTheBodysExceptionOnce)
{
    Scheduler s(2);
    s.Add(MakeTopTask("throws", [](const std::shared_ptr<Context>&) -> int { throw std::runtime_error("boom"); }));
    try {
        s.WaitTask("throws");
        FAIL() << "expected the body's exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "boom");
    }
    EXPECT_EQ(s.WaitTask("throws").code, AddResult::kNone);

    // An empty body counts as a throw of std::bad_function_call.
    s.Add(MakeTopTask("empty", TaskFunc{}));
    EXPECT_THROW(s.WaitTask("empty"), std::bad_function_call);
}

TEST(TaskScheduler, PostWithoutUniqueIdsRefusesTheSecondWhileTheFirstIsPending)
{
    // Two tasks under the empty id stand for two Posts when no UUID can be made.
    Scheduler s(2);
    Gate gate;
    ASSERT_TRUE(s.Add(MakeTopTask("", gate.Body())).Ok());
    gate.entered.get_future().wait();
    std::atomic<bool> ran{false};
    EXPECT_EQ(s.Add(MakeTopTask("",
                                [&](const std::shared_ptr<Context>&) {
                                    ran = true;
                                    return 0;
                                }))
                  .code,
              AddResult::kIdExists);
    gate.release.set_value();
    s.WaitTask("");
    EXPECT_FALSE(ran.load());

    // Post itself uses fresh ids, so posts never collide.
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(s.Post([](const std::shared_ptr<Context>&) { return 0; }).Ok());
}

TEST(TaskScheduler, ShutdownWaitsForTheRunningBodyAndAbandonsQueuedTasks)
{
    auto s = std::make_unique<Scheduler>(1);
    std::promise<void> entered;
    std::atomic<bool> bodyReturned{false};
    std::atomic<bool> sawCancel{false};
    std::atomic<bool> queuedRan{false};

    s->Add(MakeTopTask("long", [&](const std::shared_ptr<Context>& ctx) {
        entered.set_value();
        while (!ctx->IsCancelled()) std::this_thread::sleep_for(1ms);
        sawCancel = true;
        std::this_thread::sleep_for(50ms);
        bodyReturned = true;
        return 0;
    }));
    entered.get_future().wait();
    s->Add(QueuedTask("queued", [&](const std::shared_ptr<Context>&) {
        queuedRan = true;
        return 0;
    }));

    s->Shutdown();
    EXPECT_TRUE(sawCancel.load());
    EXPECT_TRUE(bodyReturned.load());
    EXPECT_FALSE(queuedRan.load());

    bool idle = true;
    EXPECT_EQ(s->IsTaskIdle("queued", idle).code, AddResult::kNone);
    EXPECT_FALSE(idle) << "an abandoned task keeps state 0";

    s->Shutdown();
    s.reset();
    EXPECT_FALSE(queuedRan.load());
}

// A body that adds a task after Shutdown has begun (a launch that hands its
// run to a task of a fixed id) starts a worker that stops at once: Add must
// not wait for it, or Shutdown waits for that body for ever.
TEST(TaskScheduler, ShutdownEndsWhenABodyAddsATaskMeanwhile)
{
    Scheduler s(1);
    std::promise<void> entered;
    std::atomic<bool> added{false}, addedRan{false};
    s.Add(MakeTopTask("launch", [&](const std::shared_ptr<Context>& ctx) {
        entered.set_value();
        while (!ctx->IsCancelled()) std::this_thread::sleep_for(1ms);
        // Long enough for Shutdown to be joining this worker.
        std::this_thread::sleep_for(100ms);
        s.Add(MakeTopTask("run", [&](const std::shared_ptr<Context>&) {
            addedRan = true;
            return 0;
        }));
        added = true;
        return 0;
    }));
    entered.get_future().wait();
    auto shutdown = std::async(std::launch::async, [&] { s.Shutdown(); });
    ASSERT_EQ(shutdown.wait_for(10s), std::future_status::ready) << "Shutdown is stuck behind the body's Add";
    EXPECT_TRUE(added.load());
    EXPECT_FALSE(addedRan.load()) << "nothing runs after Shutdown";
}

// A body that waits for a task still queued when Shutdown begins (the launch
// that waits for the run before it) is let go: the queued task never runs.
TEST(TaskScheduler, ShutdownLetsGoOfAWaitForATaskThatWillNeverRun)
{
    Scheduler s(1);
    std::promise<void> entered;
    std::atomic<bool> waited{false}, queuedRan{false};
    s.Add(MakeTopTask("launch", [&](const std::shared_ptr<Context>& ctx) {
        entered.set_value();
        while (!ctx->IsCancelled()) std::this_thread::sleep_for(1ms);
        s.WaitTask("queued");
        waited = true;
        return 0;
    }));
    entered.get_future().wait();
    s.Add(QueuedTask("queued", [&](const std::shared_ptr<Context>&) {
        queuedRan = true;
        return 0;
    }));
    auto shutdown = std::async(std::launch::async, [&] { s.Shutdown(); });
    ASSERT_EQ(shutdown.wait_for(10s), std::future_status::ready) << "Shutdown is stuck behind the body's wait";
    EXPECT_TRUE(waited.load());
    EXPECT_FALSE(queuedRan.load());
}

TEST(TaskScheduler, ShutdownFromItsOwnWorkerReportsADeadlockAfterJoiningTheOthers)
{
    Scheduler s(2);
    std::promise<std::string> what;
    s.Add(MakeTopTask("self", [&](const std::shared_ptr<Context>&) {
        try {
            s.Shutdown();
            what.set_value("no exception");
        } catch (const std::system_error& e) {
            what.set_value(e.code() == std::errc::resource_deadlock_would_occur ? "deadlock" : e.what());
        }
        return 0;
    }));
    auto f = what.get_future();
    ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(f.get(), "deadlock");
}

TEST(TaskScheduler, NoThreadOutlivesTheWork)
{
    Scheduler s(8);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::string> ids;
        for (int i = 0; i < 10; ++i) {
            auto id = NewTaskId();
            ids.push_back(id);
            ASSERT_TRUE(s.Add(MakeTopTask(id, [](const std::shared_ptr<Context>&) { return 1; })).Ok());
        }
        for (auto& id : ids) EXPECT_TRUE(s.WaitTask(id).Ok());
    }
}

// A worker that found the queue empty still ran its last steps on the
// scheduler's locks after it left the list; once the scheduler was destroyed
// meanwhile, those steps touched freed memory (a lock's event, set after its
// handle was closed and perhaps given to another object). So no thread the
// scheduler started may outlive it, whatever the moment of the destruction.
TEST(TaskScheduler, NoThreadItStartedOutlivesIt)
{
    int stillRunning = 0;
    for (int round = 0; round < 300; ++round) {
        base::UniqueHandle worker;
        {
            Scheduler s(1);
            const std::string id = NewTaskId();
            ASSERT_TRUE(s.Add(MakeTopTask(id, [&worker](const std::shared_ptr<Context>&) {
                             HANDLE self = nullptr;
                             DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self,
                                             SYNCHRONIZE, FALSE, 0);
                             worker.reset(self);
                             return 0;
                         })).Ok());
            ASSERT_TRUE(s.WaitTask(id).Ok());
            // A second round lets the first worker leave on its own first.
            if (round % 2) std::this_thread::sleep_for(1ms);
        }
        ASSERT_TRUE(worker);
        if (WaitForSingleObject(worker.get(), 0) != WAIT_OBJECT_0) ++stillRunning;
    }
    EXPECT_EQ(stillRunning, 0) << "of 300 rounds";
}

TEST(TaskScheduler, ReleasingTheContextWaitsForParkedSideJobs)
{
    std::atomic<bool> jobDone{false};
    std::atomic<bool> asyncDone{false};
    std::thread::id asyncThread;
    std::thread::id bodyThread;
    {
        Scheduler s(2);
        s.Add(MakeTopTask("parks", [&](const std::shared_ptr<Context>& ctx) {
            ctx->jobs.push_back(std::async(std::launch::async, [&]() -> std::any {
                std::this_thread::sleep_for(100ms);
                jobDone = true;
                return {};
            }));
            // The body leaves without waiting: the context keeps the job.
            bodyThread = std::this_thread::get_id();
            ctx->RunAsync([&]() -> std::any {
                asyncThread = std::this_thread::get_id();
                std::this_thread::sleep_for(150ms);
                asyncDone = true;
                return 0;
            });
            return 0;
        }));
        s.WaitTask("parks");
    }
    EXPECT_TRUE(jobDone.load());
    EXPECT_TRUE(asyncDone.load());
    EXPECT_NE(asyncThread, bodyThread);

    // The future the caller keeps carries the job's value and its exception.
    Context ctx;
    auto value = ctx.RunAsync([]() -> std::any { return 7; });
    auto thrown = ctx.RunAsync([]() -> std::any { throw std::runtime_error("job failed"); });
    EXPECT_EQ(std::any_cast<int>(value.get()), 7);
    EXPECT_THROW(thrown.get(), std::runtime_error);
    EXPECT_EQ(ctx.jobs.size(), 2u);
}
