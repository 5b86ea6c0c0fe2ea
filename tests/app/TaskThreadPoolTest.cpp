/*
 * Drives the thread pool and the flag word with real worker threads and checks what happened
 * through a shared record. A test queues Probe tasks under string keys, waits for a probe's start
 * signal, opens its gate, and reads the results. Gates hold a task inside Run, so a test can act
 * while a worker is known to be busy instead of relying on sleeps. The journal's order list is
 * compared after StopAll has joined the workers, which is why it is read there without its lock.
 * Declaring the journal before the pool keeps it alive until that pool has been destroyed.
 */
#include "app/StateUtil.h"
#include "app/TaskThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <system_error>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Shared record of what the tasks of one test did.
struct Journal {
    // Guards order alone; the two counters are atomic and are updated outside it.
    std::mutex lock;
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
};

// A task that notes its start, optionally blocks until released or cancelled,
// and notes its end.
class Probe : public ITask {
public:
    // An ungated probe has its release promise fulfilled here, so the wait in Run returns at once.
    // Release must therefore be called on gated probes only, since fulfilling a promise twice
    // throws.
    Probe(Journal& journal, int id, bool gated = false) : journal_(journal), id_(id), gated_(gated)
    {
        if (!gated) release_.set_value();
    }

    bool Run() override
    {
        // The increment returns this task's own count, so two tasks that overlap cannot both see
        // 1.
        int now = ++journal_.running;
        int most = journal_.mostAtOnce.load();
        // Raises the maximum without losing a higher value from another worker. A failed exchange
        // reloads most: with now 3 and most 1, if another worker stores 2 first, the loop retries
        // with 3 > 2; had it stored 3, the loop would end.
        while (now > most && !journal_.mostAtOnce.compare_exchange_weak(most, now)) {}
        {
            std::lock_guard<std::mutex> lock(journal_.lock);
            journal_.order.push_back(id_);
        }
        // Signalled after the id is in the journal, so whoever sees WaitStarted succeed knows the
        // order entry exists. A second Run on the same probe would throw here.
        started_.set_value();
        released_.wait();
        // Lowered before Run returns, so the next task on the same worker does not count this one
        // as still running.
        --journal_.running;
        ran = true;
        return true;
    }

    bool Cancel() override
    {
        // Counts each call, even when the gate is already open, so tests can tell a cancelled task
        // from one the pool never held.
        ++cancels;
        // Shares its once flag with Release, so cancelling a probe that was already released does
        // not set the promise again. For an ungated probe the constructor has set it, hence the
        // check.
        std::call_once(releaseOnce_, [this] {
            if (gated_) release_.set_value();
        });
        return true;
    }

    void Release()
    {
        std::call_once(releaseOnce_, [this] { release_.set_value(); });
    }

    // Returns false on timeout rather than blocking forever. It may be called repeatedly, because
    // the future is a shared one.
    bool WaitStarted(std::chrono::milliseconds timeout = 10s)
    {
        return startedFuture_.wait_for(timeout) == std::future_status::ready;
    }

    std::atomic<bool> ran{false};
    std::atomic<int> cancels{0};

private:
    Journal& journal_;
    int id_;
    bool gated_;
    std::promise<void> started_;
    // Members are initialised in declaration order, so each promise must stay declared above the
    // future taken from it.
    std::shared_future<void> startedFuture_{started_.get_future().share()};
    std::promise<void> release_;
    std::shared_future<void> released_{release_.get_future().share()};
    std::once_flag releaseOnce_;
};

// Opens the internal steps to the tests.
class TestPool : public CTaskThreadPool {
public:
    using CTaskThreadPool::HasGroup;
    using CTaskThreadPool::RunTask;
    using CTaskThreadPool::TaskCount;
};

}  // namespace

TEST(TaskThreadPool, OneWorkerRunsTasksInOrderOneAtATime)
{
    Journal journal;
    TestPool pool;
    pool.SetMaxThreads(1);
    auto first = std::make_shared<Probe>(journal, 0, true);
    pool.AddTask(L"0", first);
    std::vector<std::shared_ptr<Probe>> rest;
    // The first probe is still gated, so with one worker these five pile up in the queue and their
    // order is put to the test.
    for (int i = 1; i < 6; ++i) {
        rest.push_back(std::make_shared<Probe>(journal, i));
        pool.AddTask(std::to_wstring(i), rest.back());
    }
    ASSERT_TRUE(first->WaitStarted());
    first->Release();
    // With a single worker, the last probe's start means the earlier ones have returned; StopAll
    // then joins the last.
    ASSERT_TRUE(rest.back()->WaitStarted());
    pool.StopAll();
    EXPECT_EQ(journal.order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(journal.mostAtOnce.load(), 1);
}

TEST(TaskThreadPool, KeyInUseDropsTheNewTaskUntilTheFirstIsGone)
{
    Journal journal;
    TestPool pool;
    auto running = std::make_shared<Probe>(journal, 1, true);
    pool.AddTask(L"k", running);
    ASSERT_TRUE(running->WaitStarted());
    auto queued = std::make_shared<Probe>(journal, 2, true);
    pool.AddTask(L"q", queued);  // waits behind the running one (one worker)
    // One probe is offered under both keys, so a single pair of checks covers the running and the
    // queued duplicate.
    auto again = std::make_shared<Probe>(journal, 3);
    pool.AddTask(L"k", again);  // running key
    pool.AddTask(L"q", again);  // queued key
    // The count covers the running task as well as the queued one; a duplicate that got in would
    // make it 3 or more.
    EXPECT_EQ(pool.TaskCount(), 2u);

    running->Release();
    queued->Release();
    pool.StopAll();
    EXPECT_FALSE(again->ran);
    // StopAll cancels tasks the pool holds, so zero cancels shows the dropped probe was not kept
    // anywhere.
    EXPECT_EQ(again->cancels, 0);

    // Reuses key "k" to show that it became free once its task had left the pool.
    auto later = std::make_shared<Probe>(journal, 4);
    pool.AddTask(L"k", later);
    EXPECT_TRUE(later->WaitStarted());
    pool.StopAll();
    EXPECT_TRUE(later->ran);
}

// Two workers can pick the same pending task; the one that finds it already
// claimed must leave it in the pool, or its key would be free (and StopAll
// blind to it) while it still runs.
TEST(TaskThreadPool, WorkerThatDidNotRunATaskLeavesItInThePool)
{
    Journal journal;
    TestPool pool;
    auto task = std::make_shared<Probe>(journal, 1, true);
    pool.AddTask(L"k", task);
    ASSERT_TRUE(task->WaitStarted());

    // Called on the test thread while the worker is blocked inside Run, which reproduces the race
    // without depending on timing.
    EXPECT_FALSE(pool.RunTask(task));  // a second worker that found it too
    EXPECT_TRUE(pool.HasGroup(L"k"));
    auto duplicate = std::make_shared<Probe>(journal, 2);
    pool.AddTask(L"k", duplicate);
    // Still 1: the original keeps its key, so the duplicate was turned away.
    EXPECT_EQ(pool.TaskCount(), 1u);

    pool.StopAll();  // cancels the running task, which releases it
    EXPECT_EQ(task->cancels, 1);
    EXPECT_TRUE(task->ran);
    EXPECT_FALSE(duplicate->ran);
}

TEST(TaskThreadPool, StopAllCancelsRunningAndPendingAndJoins)
{
    Journal journal;
    TestPool pool;
    auto running = std::make_shared<Probe>(journal, 1, true);
    auto pending = std::make_shared<Probe>(journal, 2);
    pool.AddTask(L"a", running);
    // The worker must be occupied before "b" is added; otherwise the ungated probe could run at
    // once and would not be pending.
    ASSERT_TRUE(running->WaitStarted());
    pool.AddTask(L"b", pending);
    EXPECT_TRUE(pool.StopAll());
    EXPECT_TRUE(running->ran);  // Run had returned before StopAll did
    EXPECT_EQ(running->cancels, 1);
    EXPECT_FALSE(pending->ran);
    EXPECT_EQ(pending->cancels, 1);
    // Masks out the one flag, so other state bits may be set without failing the check.
    EXPECT_EQ(pending->State() & ITask::kStopped, ITask::kStopped);
    EXPECT_EQ(pool.TaskCount(), 0u);

    // Still usable.
    auto after = std::make_shared<Probe>(journal, 3);
    pool.AddTask(L"a", after);
    EXPECT_TRUE(after->WaitStarted());
}

TEST(TaskThreadPool, ZeroMaximumMeansOne)
{
    Journal journal;
    TestPool pool;
    pool.SetMaxThreads(0);
    auto a = std::make_shared<Probe>(journal, 1, true);
    auto b = std::make_shared<Probe>(journal, 2);
    pool.AddTask(L"a", a);
    pool.AddTask(L"b", b);
    ASSERT_TRUE(a->WaitStarted());
    // The first probe is still gated, so a second worker is the only way this one could start. A
    // passing run waits the full 100 ms.
    EXPECT_FALSE(b->WaitStarted(100ms));
    a->Release();
    EXPECT_TRUE(b->WaitStarted());
}

TEST(TaskThreadPool, LoweredMaximumShrinksThePoolAfterCurrentTasks)
{
    Journal journal;
    TestPool pool;
    pool.SetMaxThreads(3);
    std::vector<std::shared_ptr<Probe>> first;
    for (int i = 0; i < 3; ++i) {
        first.push_back(std::make_shared<Probe>(journal, i, true));
        pool.AddTask(std::to_wstring(i), first.back());
    }
    // All three must start before any gate opens, which proves three workers run side by side and
    // makes the maximum exactly 3.
    for (auto& t : first) ASSERT_TRUE(t->WaitStarted());
    EXPECT_EQ(journal.mostAtOnce.load(), 3);

    // A separate journal is needed because the first one's maximum already stands at 3 and would
    // hide what happens after the shrink.
    Journal laterJournal;
    std::vector<std::shared_ptr<Probe>> later;
    for (int i = 3; i < 6; ++i) {
        later.push_back(std::make_shared<Probe>(laterJournal, i, true));
        pool.AddTask(std::to_wstring(i), later.back());
    }
    // Lowered while all three workers are blocked, so none is idle and the surplus ones have to
    // leave after their current task.
    pool.SetMaxThreads(1);
    for (auto& t : first) t->Release();
    // From here on only one worker is left, so the later tasks run singly.
    for (auto& t : later) {
        // Each later probe holds its gate until reached here. A surplus worker would start 4 while
        // 3 is still held, raising the maximum to 2.
        ASSERT_TRUE(t->WaitStarted());
        t->Release();
    }
    pool.StopAll();
    EXPECT_EQ(laterJournal.mostAtOnce.load(), 1);
    EXPECT_EQ(laterJournal.order, (std::vector<int>{3, 4, 5}));
}

TEST(TaskThreadPool, StopAllFromATaskThrowsDeadlock)
{
    // Calls StopAll from inside Run, where joining the workers would mean a thread waiting for
    // itself. The outcome travels back through a promise, as an exception cannot be asserted on
    // from the test thread directly.
    struct SelfStopper : ITask {
        CTaskThreadPool* pool = nullptr;
        std::promise<std::errc> caught;
        bool Run() override
        {
            try {
                pool->StopAll();
                // Reports a value even when nothing is thrown, so that case fails on the
                // comparison instead of on the 10 s timeout.
                caught.set_value(std::errc{});
            } catch (const std::system_error& e) {
                caught.set_value(static_cast<std::errc>(e.code().value()));
            }
            return true;
        }
        bool Cancel() override { return true; }
    };
    CTaskThreadPool pool;
    auto task = std::make_shared<SelfStopper>();
    task->pool = &pool;
    auto result = task->caught.get_future();
    pool.AddTask(L"self", task);
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(result.get(), std::errc::resource_deadlock_would_occur);
}

TEST(TaskThreadPool, IdlePoolTellsItsNotifyWindow)
{
    // A message-only window: it is never shown but has a queue on this thread, which must be the
    // one that peeks.
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    auto owner = std::make_shared<int>(5);
    Journal journal;
    {
        CTaskThreadPool pool;
        pool.SetNotify(window, owner);
        pool.AddTask(L"x", std::make_shared<Probe>(journal, 1));

        bool noActive = false, noLive = false;
        MSG msg;
        // The two notices may arrive in either order or the same batch, so the loop runs until
        // both have been seen.
        while (!(noActive && noLive)) {
            DWORD woke = MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_POSTMESSAGE);
            ASSERT_NE(woke, static_cast<DWORD>(WAIT_TIMEOUT));
            // Drains the queue before waiting again, because MsgWaitForMultipleObjects does not
            // wake for messages that were already there when the queue was last checked.
            while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) {
                if (msg.message != CTaskThreadPool::kMsgNoActiveWorker &&
                    msg.message != CTaskThreadPool::kMsgNoLiveWorker)
                    continue;
                EXPECT_EQ(msg.wParam, reinterpret_cast<WPARAM>(owner.get()));
                EXPECT_EQ(msg.lParam, reinterpret_cast<LPARAM>(&pool));
                (msg.message == CTaskThreadPool::kMsgNoActiveWorker ? noActive : noLive) = true;
            }
        }
    }
    // Destroyed after the inner scope has ended the pool, so the pool's target window exists for
    // its whole life.
    DestroyWindow(window);
}

TEST(StateUtil, FlagWord)
{
    CStateUtil state;
    EXPECT_EQ(state.GetState(), 0u);
    state.AddState(0x5);
    EXPECT_TRUE(state.HasState(0x1));
    EXPECT_TRUE(state.HasState(0x5));
    // HasState needs every bit asked for: 0x5 holds 0x1 but not 0x2, so 0x3 is refused.
    EXPECT_FALSE(state.HasState(0x3));
    state.RemoveState(0x1);
    EXPECT_EQ(state.GetState(), 0x4u);
    // SetState replaces the word; adding would have given 0x14.
    state.SetState(0x10);
    EXPECT_EQ(state.GetState(), 0x10u);
}
