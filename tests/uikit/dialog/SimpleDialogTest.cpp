// The simple-dialog family: handlers bound to the dialog's buttons and
// messages, and work handed over from worker threads.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "tests/uikit/dialog/DialogTestEnv.h"
#include "uikit/dialog/CDlgStack.h"
#include "uikit/dialog/EasyDlgBase.h"

namespace {

using namespace SOUI;

// Records every handler call; answers with the configured values.
class RecordingDlg : public EasyDlgBase {
public:
    RecordingDlg() : EasyDlgBase(L"LAYOUT:easy_test") {}
    std::vector<std::string> calls;
    // 0 lets the base initialisation go on; 1 takes the message and skips it.
    int initResult = 0;
    // 1 lets the button close the dialog, 0 keeps it open; cancelResult works the same way.
    int confirmResult = 1;
    int cancelResult = 1;
    // Runs inside the init handler, when the window already exists, so timers and threads that use
    // it can be started here.
    std::function<void(RecordingDlg&)> atInit;

    int OnInitDialog(SDlgBase* dialog, HWND, LPARAM) override
    {
        calls.push_back(dialog == &m_dialog ? "init" : "init(other)");
        if (atInit) atInit(*this);
        return initResult;
    }
    int OnClose() override
    {
        calls.push_back("close");
        return 1;
    }
    void OnDestroy() override { calls.push_back("destroy"); }
    int OnConfirm() override
    {
        calls.push_back("confirm");
        return confirmResult;
    }
    int OnCancel() override
    {
        calls.push_back("cancel");
        return cancelResult;
    }
    LRESULT OnCreate(CREATESTRUCTW*) override
    {
        calls.push_back("create");
        return 0;
    }
    // Kept apart from calls, so that timer ticks cannot disturb the exact comparison of that list.
    void OnTimer(UINT_PTR id, UINT_PTR) override { timers.push_back(id); }
    std::vector<UINT_PTR> timers;

    // Fires the button's command directly, without mouse messages or a hit test. The name must
    // exist in the layout, as the result of the search is used unchecked.
    void Click(const wchar_t* name) { m_dialog.FindChildByName(name)->FireCommand(); }
};

class SimpleDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The first three buttons reach their handlers by name. btn_other has no handler and only
        // carries id 2, which is IDCANCEL.
        dlg_test::AddLayout(L"LAYOUT", L"easy_test",
                            L"<SOUI width='200' height='100'><root>"
                            L"<imgbtn name='btn_close' pos='0,0' size='10,10'/>"
                            L"<imgbtn name='btn_cancel' pos='10,0' size='10,10'/>"
                            L"<imgbtn name='btn_confirm' pos='20,0' size='10,10'/>"
                            L"<imgbtn name='btn_other' id='2' pos='30,0' size='10,10'/>"
                            L"</root></SOUI>");
    }
};

TEST_F(SimpleDialogTest, ButtonsAskTheirHandlersAndCloseWithTheirCodes)
{
    struct Case {
        const char* name;
        int confirm, cancel;
        std::vector<const wchar_t*> clicks;
        INT_PTR result;
        std::vector<std::string> calls;
    };
    // A handler that agrees is followed by "close" and "destroy"; one that refuses leaves only its
    // own entry, and a later click has to end the dialog. With confirm = 0 two confirm clicks are
    // logged, then cancel ends it with 2. btn_other ends the dialog with its id, asking neither
    // the cancel nor the close handler.
    const std::vector<Case> cases = {
        {"close button", 1, 1, {L"btn_close"}, 8, {"create", "init", "close", "destroy"}},
        {"confirm", 1, 1, {L"btn_confirm"}, 1, {"create", "init", "confirm", "close", "destroy"}},
        {"cancel", 1, 1, {L"btn_cancel"}, 2, {"create", "init", "cancel", "close", "destroy"}},
        {"a confirm handler saying no keeps it open",
         0,
         1,
         {L"btn_confirm", L"btn_confirm", L"btn_cancel"},
         2,
         {"create", "init", "confirm", "confirm", "cancel", "close", "destroy"}},
        {"a cancel handler saying no keeps it open",
         1,
         0,
         {L"btn_cancel", L"btn_close"},
         8,
         {"create", "init", "cancel", "close", "destroy"}},
        {"another control with id 2: the dialog rule", 1, 1, {L"btn_other"}, 2, {"create", "init", "destroy"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDlg dlg;
        dlg.confirmResult = c.confirm;
        dlg.cancelResult = c.cancel;
        // The clicks run once the loop is up, each as its own posted step (a
        // posted WM_TIMER, which the dialog hands to its timer handler).
        struct Clicker {
            RecordingDlg* dlg;
            std::vector<const wchar_t*> clicks;
            size_t next = 0;
        } clicker{&dlg, c.clicks};
        // The existing binding is kept and called from the new one; otherwise OnInitDialog would
        // not run and "init" would be missing from the calls.
        const auto baseInit = dlg.m_dialog.m_onInit;
        dlg.m_dialog.m_onInit = [&, baseInit](SDlgBase* d, HWND f, LPARAM l) {
            const int r = baseInit(d, f, l);
            // Posted, so it is handled only after initialisation has returned and the loop fetches
            // messages.
            d->PostMessage(WM_TIMER, 90);
            return r;
        };
        dlg.m_dialog.m_onTimer = [&](UINT_PTR id, LPARAM) {
            // Other timer ids may arrive here too, so only the posted 90 counts as a step.
            if (id != 90 || clicker.next >= clicker.clicks.size()) return;
            // next moves on before the click runs, so a step handled during the click could not
            // repeat it.
            dlg.Click(clicker.clicks[clicker.next++]);
            // The click may have destroyed the window; the next step is posted only while it still
            // exists.
            if (dlg.m_dialog.IsWindow()) dlg.m_dialog.PostMessage(WM_TIMER, 90);
        };
        EXPECT_EQ(dlg.DoModal(nullptr), c.result);
        EXPECT_EQ(dlg.calls, c.calls);
    }
}

TEST_F(SimpleDialogTest, AnInitHandlerThatTakesTheMessageSkipsTheBaseInitialisation)
{
    for (int initResult : {0, 1}) {
        SCOPED_TRACE(initResult);
        RecordingDlg dlg;
        dlg.initResult = initResult;
        bool followerRuns = false;
        dlg.m_dialog.m_onTimer = [&](UINT_PTR id, LPARAM) {
            // KillTimer succeeds only for a timer that exists, which makes it a probe for whether
            // the base started the follower.
            if (id != 91) return;
            // The base starts the mask follower at its own WM_INITDIALOG.
            followerRuns = ::KillTimer(dlg.m_dialog.m_hWnd, SDlgBase::kMaskFollowTimerId) != FALSE;
            dlg.m_dialog.EndDialog(1);
        };
        const auto baseInit = dlg.m_dialog.m_onInit;
        dlg.m_dialog.m_onInit = [&, baseInit](SDlgBase* d, HWND f, LPARAM l) {
            // Although posted before the base handler runs, the message waits in the queue until
            // initialisation is over, so the probe sees its final state.
            d->PostMessage(WM_TIMER, 91);
            return baseInit(d, f, l);
        };
        EXPECT_EQ(dlg.DoModal(nullptr), 1);
        EXPECT_EQ(followerRuns, initResult == 0);
    }
}

TEST_F(SimpleDialogTest, TimerIdsReachTheHandlerUnchanged)
{
    RecordingDlg dlg;
    dlg.atInit = [](RecordingDlg& d) {
        d.m_dialog.SetTimer(200, 1);
        d.m_dialog.SetTimer(62, 1);
    };
    const auto baseTimer = dlg.m_dialog.m_onTimer;
    dlg.m_dialog.m_onTimer = [&, baseTimer](UINT_PTR id, LPARAM l) {
        // Called first so that this tick is already recorded when the counts are checked below.
        baseTimer(id, l);
        // Each timer is stopped at its first tick, whichever comes first, so both counts can be
        // exactly 1 at the end.
        if (id == 200) dlg.m_dialog.KillTimer(200);
        if (id == 62) dlg.m_dialog.KillTimer(62);
        if (std::count(dlg.timers.begin(), dlg.timers.end(), 200) &&
            std::count(dlg.timers.begin(), dlg.timers.end(), 62)) {
            dlg.m_dialog.EndDialog(1);
        }
    };
    EXPECT_EQ(dlg.DoModal(nullptr), 1);
    EXPECT_EQ(std::count(dlg.timers.begin(), dlg.timers.end(), 200), 1);
    EXPECT_EQ(std::count(dlg.timers.begin(), dlg.timers.end(), 62), 1);
}

TEST_F(SimpleDialogTest, WorkersRunCodeOnTheDialogsThreadAndWaitForIt)
{
    RecordingDlg dlg;
    const DWORD uiThread = ::GetCurrentThreadId();
    std::vector<std::string> ran;
    std::thread worker;
    dlg.atInit = [&](RecordingDlg& d) {
        // The worker's first task has to wait until the dialog's thread handles messages. Both
        // threads write to ran and local without a lock; the sender's wait until the function has
        // run is what keeps their accesses apart.
        worker = std::thread([&] {
            // Lives on the worker's stack and is captured by reference. The changed text read
            // after the call shows that the call did not return early.
            std::string local = "worker stack";
            d.m_dialog.SendTextTask("文本 text", [&](std::string text) {
                ran.push_back(text + (::GetCurrentThreadId() == uiThread ? " on ui" : " elsewhere"));
                local = "changed by the ui thread";
            });
            // SendTextTask returned: the function has run.
            ran.push_back(local);
            d.m_dialog.SendTask([&] { d.m_dialog.EndDialog(1); });
        });
    };
    EXPECT_EQ(dlg.DoModal(nullptr), 1);
    // Needed before ran is read, and because destroying a std::thread that is still joinable ends
    // the process. The worker may still be returning from its last SendTask when DoModal is done.
    worker.join();
    EXPECT_EQ(ran, (std::vector<std::string>{"文本 text on ui", "changed by the ui thread"}));

    // The window is gone: nothing runs, and the sender is not left waiting.
    bool late = false;
    // The join is part of the check: if either call kept waiting for the destroyed window, the
    // test would hang here.
    std::thread([&] {
        dlg.m_dialog.SendTask([&] { late = true; });
        dlg.m_dialog.SendTextTask("x", [&](std::string) { late = true; });
    }).join();
    EXPECT_FALSE(late);
}

}  // namespace
