/*
 * Exercises the hand-over of work to the UI thread, with the test's own thread acting as that
 * thread and running its messages by hand. An owner (CMgrMainThreadTask) posts an item, the
 * dispatcher sends a message for it to the current target window, and TestWindowProc passes the
 * message back to the dispatcher, which runs the item. The dispatcher is a single shared object,
 * so the fixture resets it before each case. Waiting posts from a worker finish when this thread
 * pumps, hence PumpUntil wherever a worker is involved. RunOnMainWindow and SendToMainWindow are
 * tested apart from the owners, on a window named directly.
 */
#include "app/MainThreadDispatcher.h"
#include "app/MgrMainThreadTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Set to false to imitate a window that dies without telling the dispatcher. SetUp puts it back to
// true, since the window procedure has no other way to learn what a case wants.
bool g_removeOnDestroy = true;

// A window base in miniature: routes the dispatcher's messages as the real
// window bases do.
LRESULT CALLBACK TestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CMainThreadDispatcher* dispatcher = CMainThreadDispatcher::Instance();
    switch (message) {
    // Windows made with CreateWindowExW do not get this message by themselves. The tests send it
    // to mark the moment at which held items are let go.
    case WM_INITDIALOG:
        dispatcher->FlushPending();
        return TRUE;
    case kMainThreadTaskMessage:
        dispatcher->OnTaskMessage(window, message, wParam, lParam);
        return 0;
    case kRunOnMainWindowMessage:
        // Returns 0 just as DefWindowProcW does for a message it does not know. The sender
        // therefore cannot tell from the result of the message whether the function ran; that has
        // to be reported another way.
        ExecuteMainWindowCall(wParam);
        return 0;
    case kMainWindowCallbackMessage:
        ExecuteMainWindowCallback(wParam);
        return 0;
    case WM_NCDESTROY:
        if (g_removeOnDestroy) dispatcher->RemoveTargetWindow(window);
        // Leaves the switch, not the function, so that the default procedure still gets this last
        // message and can do its own clean-up.
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A message-only window of a class of its own; a class registered before
// is kept.
HWND MakeWindowOfClass(const wchar_t* className, WNDPROC proc)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = className;
    RegisterClassW(&wc);
    return CreateWindowExW(0, className, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
}

HWND MakeWindow()
{
    return MakeWindowOfClass(L"OvTestTaskWindow", TestWindowProc);
}

// A window that takes none of the program's messages.
HWND MakeDeafWindow()
{
    return MakeWindowOfClass(L"OvTestDeafWindow", DefWindowProcW);
}

// Runs the thread's messages until `done` holds or the time is up.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s)
{
    // Uses the steady clock, so a change of the system time cannot shorten or stretch the wait.
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        // Checked after the queue is empty and before the time, so a condition that becomes true
        // in the last round still counts as success.
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        // Wakes on new input or after 20 ms. The short limit matters because a worker that
        // finishes posts no message here, and the condition would otherwise not be looked at
        // again.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

// Runs what is queued for this thread now.
void PumpQueued()
{
    // Does not wait: when the queue is empty it returns. That makes it the right tool for showing
    // that nothing more runs.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// Records the order in which items ran and on which thread.
struct Trace {
    // The vectors have no lock. This works because items run one after another and a test reads
    // them after a wait or a finished call.
    std::vector<std::string> ran;
    std::vector<DWORD> threads;
    MainThreadTaskFunc Item(const std::string& name)
    {
        // The item keeps a pointer to this Trace, so the Trace must outlive it. An owner runs its
        // pending items when it is destroyed, so declare the Trace before the owner: locals are
        // destroyed in reverse order.
        return [this, name](uint32_t, uint64_t, int64_t) {
            ran.push_back(name);
            threads.push_back(GetCurrentThreadId());
            return 0;
        };
    }
};

class MainThreadDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dispatcher = CMainThreadDispatcher::Instance();
        dispatcher->ResetForTests();  // as in a fresh process
        // After the reset, the thread that runs the tests is the UI thread. The cases compare
        // thread ids against it, so fixture and test body must stay on one thread.
        ASSERT_EQ(dispatcher->UiThreadId(), GetCurrentThreadId());
        ASSERT_EQ(dispatcher->TargetWindow(), nullptr);
        g_removeOnDestroy = true;
    }
    void TearDown() override
    {
        for (HWND w : windows) {
            // Removed explicitly and before the window is destroyed, because the window procedure
            // skips this while g_removeOnDestroy is false. IsWindow then passes over windows that
            // the test destroyed itself.
            dispatcher->RemoveTargetWindow(w);
            if (IsWindow(w)) DestroyWindow(w);
        }
        // Messages of this case that are still queued on the thread are used up here, so they
        // cannot reach the next case.
        PumpQueued();
    }
    HWND Window()
    {
        windows.push_back(MakeWindow());
        return windows.back();
    }

    CMainThreadDispatcher* dispatcher = nullptr;
    std::vector<HWND> windows;
};

}  // namespace

TEST_F(MainThreadDispatcherTest, ItemBeforeAnyWindowWaitsForInitDialogAfterTheTargetIsSet)
{
    Trace trace;
    CMgrMainThreadTask owner;
    // The three numbers are handed to the function when it runs. The last argument decides whether
    // PostTask waits until that has happened.
    owner.PostTask(trace.Item("a"), 1, 2, 3, false);
    HWND window = Window();
    SendMessageW(window, WM_INITDIALOG, 0, 0);  // no target yet: stays held
    PumpQueued();
    EXPECT_TRUE(trace.ran.empty());

    dispatcher->SetTargetWindow(window);
    PumpQueued();
    EXPECT_TRUE(trace.ran.empty());  // held until the next WM_INITDIALOG

    SendMessageW(window, WM_INITDIALOG, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return !trace.ran.empty(); }));
    EXPECT_EQ(trace.ran, std::vector<std::string>{"a"});
    EXPECT_EQ(trace.threads[0], GetCurrentThreadId());
}

TEST_F(MainThreadDispatcherTest, HeldItemsGoOwnerByOwnerInIdOrder)
{
    Trace trace;
    CMgrMainThreadTask older;
    CMgrMainThreadTask newer;
    // The posts alternate and "newer" goes first, so neither the order of posting nor that of
    // first use gives the expected result. The owner created first has the lower id and is emptied
    // completely before the other.
    newer.PostTask(trace.Item("newer1"), 0, 0, 0, false);
    older.PostTask(trace.Item("older1"), 0, 0, 0, false);
    newer.PostTask(trace.Item("newer2"), 0, 0, 0, false);
    older.PostTask(trace.Item("older2"), 0, 0, 0, false);
    HWND window = Window();
    dispatcher->SetTargetWindow(window);
    SendMessageW(window, WM_INITDIALOG, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return trace.ran.size() == 4; }));
    EXPECT_EQ(trace.ran, (std::vector<std::string>{"older1", "older2", "newer1", "newer2"}));
}

TEST_F(MainThreadDispatcherTest, ItemValuesReachTheFunction)
{
    HWND window = Window();
    dispatcher->SetTargetWindow(window);
    CMgrMainThreadTask owner;
    uint32_t seenMessage = 0;
    uint64_t seenW = 0;
    int64_t seenL = 0;
    // Posted with waiting on the UI thread, so the three variables are filled when the call
    // returns and no pumping is needed. The second value has bits above the lower 32 and the third
    // is negative, so a cut to 32 bits or a lost sign would show.
    owner.PostTask(
        [&](uint32_t m, uint64_t w, int64_t l) {
            seenMessage = m;
            seenW = w;
            seenL = l;
            return 0;
        },
        WM_LBUTTONDOWN, 0xFFFFFFFF00000001ull, -5, true);
    EXPECT_EQ(seenMessage, static_cast<uint32_t>(WM_LBUTTONDOWN));
    EXPECT_EQ(seenW, 0xFFFFFFFF00000001ull);
    EXPECT_EQ(seenL, -5);
}

TEST_F(MainThreadDispatcherTest, SyncItemFromAWorkerWaitsForTheWindow)
{
    Trace trace;
    CMgrMainThreadTask owner;
    std::atomic<bool> ranWhenReturned{false};
    auto poster = std::async(std::launch::async, [&] {
        owner.PostTask(trace.Item("sync"), 0, 0, 0, true);
        // Read on the worker as soon as PostTask returns: a size of 1 means that the item had
        // finished by then and was not just queued.
        ranWhenReturned = trace.ran.size() == 1;
    });
    EXPECT_EQ(poster.wait_for(150ms), std::future_status::timeout);  // blocked: no window yet
    HWND window = Window();
    dispatcher->SetTargetWindow(window);
    // This thread has to pump while it waits. The item runs here, so a plain wait on the future
    // would block both threads for good.
    ASSERT_TRUE(PumpUntil([&] { return poster.wait_for(0s) == std::future_status::ready; }));
    EXPECT_TRUE(ranWhenReturned);
    ASSERT_EQ(trace.threads.size(), 1u);
    EXPECT_EQ(trace.threads[0], GetCurrentThreadId());
}

TEST_F(MainThreadDispatcherTest, SyncItemOnTheUiThreadWithoutWindowRunsAtOnce)
{
    Trace trace;
    CMgrMainThreadTask owner;
    // Waiting for a window would never end here, since the waiting thread is the one that would
    // have to create it. The item is run inside the call instead and is no longer known to its
    // owner afterwards.
    uint32_t id = owner.PostTask(trace.Item("now"), 0, 0, 0, true);
    EXPECT_EQ(trace.ran, std::vector<std::string>{"now"});
    EXPECT_FALSE(owner.HasTask(id));
}

TEST_F(MainThreadDispatcherTest, DestroyedOwnerRunsPendingItemsThenIgnoresTheirMessages)
{
    Trace trace;
    HWND window = Window();
    dispatcher->SetTargetWindow(window);
    {
        CMgrMainThreadTask owner;
        owner.PostTask(trace.Item("second"), 0, 0, 0, false);
        owner.PostTask(trace.Item("third"), 0, 0, 0, false);
        EXPECT_TRUE(trace.ran.empty());  // posted, not yet delivered
    }
    EXPECT_EQ(trace.ran, (std::vector<std::string>{"second", "third"}));
    // The owner and its items are gone, but the messages posted for them are still in the queue.
    // They have to be recognised as stale, or the items would run twice.
    PumpQueued();  // their messages arrive now
    EXPECT_EQ(trace.ran.size(), 2u);
}

TEST_F(MainThreadDispatcherTest, MessageAtAWindowThatIsNoTargetIsIgnored)
{
    Trace trace;
    HWND target = Window();
    HWND other = Window();
    dispatcher->SetTargetWindow(target);
    CMgrMainThreadTask owner;
    uint32_t id = owner.PostTask(trace.Item("x"), 0, 0, 0, false);
    MSG msg;
    // Takes the message out of the queue without delivering it, so that the test can show it to
    // the wrong window first and to the right one later.
    ASSERT_TRUE(PeekMessageW(&msg, target, kMainThreadTaskMessage, kMainThreadTaskMessage, PM_REMOVE));
    SendMessageW(other, msg.message, msg.wParam, msg.lParam);
    EXPECT_TRUE(trace.ran.empty());
    // A refused message must not use up the item: it stays with its owner, and the same message
    // still runs it once it reaches the target.
    EXPECT_TRUE(owner.HasTask(id));
    DispatchMessageW(&msg);
    EXPECT_EQ(trace.ran, std::vector<std::string>{"x"});
}

TEST_F(MainThreadDispatcherTest, IdsComeFromOneCounter)
{
    CMgrMainThreadTask first;
    CMgrMainThreadTask second;
    // Owners and items draw from the same counter. If first gets n, second gets n + 1, the item n
    // + 2 and third n + 3, so an id cannot stand for both an owner and an item.
    EXPECT_EQ(second.OwnerId(), first.OwnerId() + 1);
    uint32_t task = first.PostTask([](uint32_t, uint64_t, int64_t) { return 0; }, 0, 0, 0, false);
    CMgrMainThreadTask third;
    EXPECT_EQ(task, second.OwnerId() + 1);
    EXPECT_EQ(third.OwnerId(), task + 1);
}

// When the success dialog (a later target) goes away, items go to the main
// window again, instead of to a dead window while their posters believe
// they ran.
TEST_F(MainThreadDispatcherTest, TargetReturnsToTheEarlierWindowWhenTheLaterOneGoes)
{
    for (bool toldOfDestruction : {true, false}) {
        SCOPED_TRACE(toldOfDestruction ? "removed at WM_NCDESTROY" : "found dead at delivery");
        g_removeOnDestroy = toldOfDestruction;
        Trace trace;
        HWND mainWindow = Window();
        HWND dialog = Window();
        dispatcher->SetTargetWindow(mainWindow);
        dispatcher->SetTargetWindow(dialog);
        EXPECT_EQ(dispatcher->TargetWindow(), dialog);
        DestroyWindow(dialog);
        CMgrMainThreadTask owner;
        // In the second round nobody has told the dispatcher that the dialog is gone. It has to
        // notice the dead window while delivering this item and fall back to the main window, so
        // TargetWindow is checked after the item ran.
        owner.PostTask(trace.Item("async"), 0, 0, 0, false);
        ASSERT_TRUE(PumpUntil([&] { return trace.ran.size() == 1; }));
        EXPECT_EQ(dispatcher->TargetWindow(), mainWindow);

        // The same has to hold for a waiting post from another thread: it must reach the main
        // window and return.
        auto poster = std::async(std::launch::async, [&] { owner.PostTask(trace.Item("sync"), 0, 0, 0, true); });
        ASSERT_TRUE(PumpUntil([&] { return poster.wait_for(0s) == std::future_status::ready; }));
        EXPECT_EQ(trace.ran, (std::vector<std::string>{"async", "sync"}));
        // The second round needs a list of targets without this round's main window in it, as
        // after a reset.
        dispatcher->RemoveTargetWindow(mainWindow);
    }
}

// Messages posted to the main window before a dialog became the target still
// run: the main window is a target that was returned to, not a stranger.
TEST_F(MainThreadDispatcherTest, ItemsQueuedAtTheEarlierTargetStillRun)
{
    Trace trace;
    HWND mainWindow = Window();
    dispatcher->SetTargetWindow(mainWindow);
    CMgrMainThreadTask owner;
    owner.PostTask(trace.Item("queued"), 0, 0, 0, false);
    HWND dialog = Window();
    // The message already queued is addressed to the main window, which is no longer the current
    // target when it arrives. It is accepted because that window is still among the targets,
    // unlike the window that was never one.
    dispatcher->SetTargetWindow(dialog);
    ASSERT_TRUE(PumpUntil([&] { return trace.ran.size() == 1; }));
}

TEST_F(MainThreadDispatcherTest, ItemPostingToItsOwnerDuringDestructionDoesNotDeadlock)
{
    HWND window = Window();
    dispatcher->SetTargetWindow(window);
    Trace trace;
    // Created with new because another thread deletes it below, while the item holds the pointer
    // and posts through it.
    auto* owner = new CMgrMainThreadTask;
    owner->PostTask(
        [&, owner](uint32_t, uint64_t, int64_t) {
            trace.ran.push_back("outer");
            owner->PostTask(trace.Item("inner"), 0, 0, 0, false);
            return 0;
        },
        0, 0, 0, false);
    std::promise<void> destroyed;
    auto done = destroyed.get_future();
    // Detached on purpose: if the destructor blocks, the wait below runs out and the test fails
    // with a message, while joining the thread would hang the whole run.
    std::thread([&] {
        delete owner;
        destroyed.set_value();
    }).detach();
    // This thread waits without pumping, so the destructor has to run "outer" itself, and also
    // "inner", which is posted while it is already at work. A lock held during the call of an item
    // would block that second post.
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready) << "the owner's destructor deadlocked";
    EXPECT_EQ(trace.ran, (std::vector<std::string>{"outer", "inner"}));
    PumpQueued();
    EXPECT_EQ(trace.ran.size(), 2u);
}

TEST_F(MainThreadDispatcherTest, RunOnMainWindowReturnsAfterTheFunctionRanOnTheUiThread)
{
    HWND mainWindow = Window();
    // 0 stands for "has not run", as it is not a valid thread id. The worker reads the variable
    // after RunOnMainWindow returned, so by then the write on the UI thread must be complete.
    DWORD ranOn = 0;
    std::atomic<bool> ranBeforeReturn{false};
    auto worker = std::async(std::launch::async, [&] {
        RunOnMainWindow(mainWindow, [&] { ranOn = GetCurrentThreadId(); });
        ranBeforeReturn = ranOn != 0;
    });
    ASSERT_TRUE(PumpUntil([&] { return worker.wait_for(0s) == std::future_status::ready; }));
    EXPECT_TRUE(ranBeforeReturn);
    EXPECT_EQ(ranOn, GetCurrentThreadId());
}

// Whatever becomes of the send, the caller learns whether the function ran,
// and the copy it sent is freed once the call returns.
TEST_F(MainThreadDispatcherTest, MainWindowCallsReportWhetherTheyRanAndNeverKeepTheirCopy)
{
    enum class Target { kTaking, kDeaf, kDestroyed };
    const struct {
        Target target;
        bool runs;
    } cases[] = {{Target::kTaking, true}, {Target::kDeaf, false}, {Target::kDestroyed, false}};
    for (const auto& c : cases) {
        for (const bool callback : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "target " << static_cast<int>(c.target) << (callback ? " 0x8005" : " 0x8006"));
            HWND window = c.target == Target::kDeaf ? MakeDeafWindow() : Window();
            // Window() puts its windows on the clean-up list by itself; this one was made without
            // it and has to be added by hand.
            if (c.target == Target::kDeaf) windows.push_back(window);
            if (c.target == Target::kDestroyed) DestroyWindow(window);
            // Serves as a counter of copies: each copy of the function that is still alive holds
            // one more reference to it.
            auto capture = std::make_shared<int>(0);
            std::atomic<int> ran{0};
            std::string id;
            auto worker = std::async(std::launch::async, [&, capture] {
                return callback ? SendToMainWindow(window, "MSG_ID_UPDATE_DEVICES",
                                                   [&, capture](std::string text) {
                                                       id = text;
                                                       ++ran;
                                                   })
                                : RunOnMainWindow(window, [&, capture] { ++ran; });
            });
            ASSERT_TRUE(PumpUntil([&] { return worker.wait_for(0s) == std::future_status::ready; }));
            // The result must agree with what happened: true when the function ran, false for a
            // window that ignores the message or no longer exists. The count below also rules out
            // a second run.
            EXPECT_EQ(worker.get(), c.runs);
            EXPECT_EQ(ran.load(), c.runs ? 1 : 0);
            if (callback && c.runs) {
                EXPECT_EQ(id, "MSG_ID_UPDATE_DEVICES");
            }
            // A count of 1 means that just the local pointer is left. The copies in the worker's
            // lambda, in the function and in what was sent are gone, also in the cases where no
            // window took the message.
            EXPECT_EQ(capture.use_count(), 1);
        }
    }
}
