#include "app/TaskScheduler.h"

#include "base/Handles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <new>
#include <regex>
#include <stdexcept>
#include <system_error>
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

// A handle to the calling thread that can be waited for.
HANDLE DuplicateOwnThread()
{
    HANDLE self = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, SYNCHRONIZE, FALSE, 0);
    return self;
}

// Pages for schedulers that no thread may touch once they are destroyed: each
// holds one, and once it is destroyed its page refuses every access. A thread
// that touches a sealed page anyway is counted and ended on the spot, instead
// of going on with memory that may belong to another object by then (the
// first touch of a scheduler's worker, reading the stop flag, holds no lock).
class SealedPages {
public:
    explicit SealedPages(size_t count)
    {
        SYSTEM_INFO info{};
        GetSystemInfo(&info);
        pageSize_ = info.dwPageSize;
        size_ = count * pageSize_;
        base_ = static_cast<char*>(VirtualAlloc(nullptr, size_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        sealedBase_ = reinterpret_cast<ULONG_PTR>(base_);
        sealedEnd_ = sealedBase_ + size_;
        touches_ = 0;
        handler_ = AddVectoredExceptionHandler(1, OnAccess);
    }
    ~SealedPages()
    {
        // A thread that has not ended may still touch its page: the pages
        // and the handler then stay for the rest of the process.
        if (!inUse_) {
            RemoveVectoredExceptionHandler(handler_);
            sealedBase_ = sealedEnd_ = 0;
            VirtualFree(base_, 0, MEM_RELEASE);
        }
    }
    SealedPages(const SealedPages&) = delete;
    SealedPages& operator=(const SealedPages&) = delete;

    bool Ready() const { return base_ && handler_ && pageSize_ >= sizeof(Scheduler); }
    void* Page(size_t i) { return base_ + i * pageSize_; }
    void Seal(size_t i)
    {
        DWORD old = 0;
        VirtualProtect(Page(i), pageSize_, PAGE_NOACCESS, &old);
    }
    void KeepForGood() { inUse_ = true; }
    static int Touches() { return touches_.load(); }

private:
    [[noreturn]] static void EndTouchingThread() { ExitThread(0); }

    static LONG WINAPI OnAccess(EXCEPTION_POINTERS* info)
    {
        const EXCEPTION_RECORD* record = info->ExceptionRecord;
        if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record->NumberParameters < 2)
            return EXCEPTION_CONTINUE_SEARCH;
        const ULONG_PTR address = record->ExceptionInformation[1];
        if (address < sealedBase_.load() || address >= sealedEnd_.load()) return EXCEPTION_CONTINUE_SEARCH;
        ++touches_;
        // Continue in EndTouchingThread as if it had been called, below the
        // faulting frame.
        CONTEXT* context = info->ContextRecord;
        context->Rsp = ((context->Rsp - 512) & ~DWORD64{15}) - 8;
        context->Rip = reinterpret_cast<DWORD64>(&EndTouchingThread);
        return EXCEPTION_CONTINUE_EXECUTION;
    }

    static inline std::atomic<ULONG_PTR> sealedBase_{0};
    static inline std::atomic<ULONG_PTR> sealedEnd_{0};
    static inline std::atomic<int> touches_{0};
    char* base_ = nullptr;
    size_t pageSize_ = 0;
    size_t size_ = 0;
    PVOID handler_ = nullptr;
    bool inUse_ = false;
};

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

// A worker that shut its own scheduler down went on after the call: its body
// returned, and its loop read the stop flag and signalled the start-up
// semaphore, on a scheduler that its owner may have destroyed meanwhile. The
// same tail followed a destruction from the worker itself. Each round's
// scheduler lives on a page that is sealed once it is destroyed, so that any
// later touch is seen instead of landing in freed memory.
TEST(TaskScheduler, NoThreadItStartedTouchesItOnceDestroyed)
{
    constexpr int kRounds = 200;
    SealedPages pages(2 * kRounds);
    ASSERT_TRUE(pages.Ready());
    std::vector<base::UniqueHandle> workers;
    int outlived = 0, notReported = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Shut down from its own worker, destroyed by its owner as soon as
        // the body has told it so.
        {
            auto* s = new (pages.Page(2 * round)) Scheduler(1);
            std::promise<HANDLE> shutDown;
            ASSERT_TRUE(s->Add(MakeTopTask(NewTaskId(), [&, s, round](const std::shared_ptr<Context>&) {
                             HANDLE self = DuplicateOwnThread();
                             bool reported = false;
                             try {
                                 s->Shutdown();
                             } catch (const std::system_error& e) {
                                 reported = e.code() == std::errc::resource_deadlock_would_occur;
                             }
                             if (!reported) ++notReported;
                             shutDown.set_value(self);
                             // Every second round leaves the owner time to be done first.
                             if (round % 2) std::this_thread::sleep_for(1ms);
                             return 0;
                         })).Ok());
            workers.emplace_back(shutDown.get_future().get());
            s->~Scheduler();
            pages.Seal(2 * round);
            if (WaitForSingleObject(workers.back().get(), 0) != WAIT_OBJECT_0) ++outlived;
        }
        // Destroyed by one of its own workers, once the owner's Add is done.
        {
            auto* s = new (pages.Page(2 * round + 1)) Scheduler(1);
            std::promise<HANDLE> started;
            std::promise<void> added;
            std::shared_future<void> addDone = added.get_future().share();
            ASSERT_TRUE(s->Add(MakeTopTask(NewTaskId(), [&, s, addDone](const std::shared_ptr<Context>&) {
                             started.set_value(DuplicateOwnThread());
                             addDone.wait();
                             s->~Scheduler();
                             pages.Seal(2 * round + 1);
                             return 0;
                         })).Ok());
            added.set_value();
            workers.emplace_back(started.get_future().get());
            // The body uses this scope's promises until it has destroyed it.
            WaitForSingleObject(workers.back().get(), 10000);
        }
    }
    for (auto& worker : workers) {
        if (WaitForSingleObject(worker.get(), 10000) != WAIT_OBJECT_0) pages.KeepForGood();
    }
    EXPECT_EQ(SealedPages::Touches(), 0) << "of " << 2 * kRounds << " schedulers";
    EXPECT_EQ(outlived, 0) << "of " << kRounds << " destroyed by their owner";
    EXPECT_EQ(notReported, 0) << "of " << kRounds << " shut down from their worker";
}

// The owner's Shutdown (its destructor's) may come while one of the workers
// still joins the others in a Shutdown of its own; it must not return, and
// let the scheduler be freed, before those bodies have ended.
TEST(TaskScheduler, ShutdownWaitsForTheWorkersAShutdownOnAWorkerJoins)
{
    Scheduler s(2);
    std::promise<void> secondRuns, released;
    std::shared_future<void> release = released.get_future().share();
    std::atomic<bool> secondCancelled{false}, secondEnded{false};
    ASSERT_TRUE(s.Add(MakeTopTask("second", [&](const std::shared_ptr<Context>& ctx) {
                     secondRuns.set_value();
                     while (!ctx->IsCancelled()) std::this_thread::sleep_for(1ms);
                     secondCancelled = true;
                     release.wait_for(10s);
                     secondEnded = true;
                     return 0;
                 })).Ok());
    secondRuns.get_future().wait();
    ASSERT_TRUE(s.Add(MakeTopTask("first", [&](const std::shared_ptr<Context>&) {
                     try {
                         s.Shutdown();
                     } catch (const std::system_error&) {
                     }
                     return 0;
                 })).Ok());
    // The first worker's Shutdown has cancelled the second task: it is about
    // to join that worker, or joins it already.
    while (!secondCancelled) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);
    auto shutdown = std::async(std::launch::async, [&] {
        s.Shutdown();
        return secondEnded.load();
    });
    shutdown.wait_for(100ms);
    released.set_value();
    ASSERT_EQ(shutdown.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(shutdown.get()) << "Shutdown returned while a body still ran";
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
