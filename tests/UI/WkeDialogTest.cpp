// The web-page dialog end to end: the account module stand-in builds the
// page addresses on the loopback service, the engine stand-in loads them into
// the dialog's browser control, and the pages' script lines drive the dialog
// through the script functions.
#include "UI/modules/AccountModule.h"
#include "UI/modules/AccountPageServices.h"
#include "tests/UI/AccountTestFixture.h"
#include "app/Base64Ex.h"
#include "app/PathUtil.h"
#include "uikit/Wke/SDlgWke.h"
#include "app/StringUtil.h"
#include "tests/service/TestService.h"
#include "UI/modules/WebPageLoadReport.h"
#include "uikit/WkeEngine.h"
#include "uikit/Wke/WkePageServices.h"
#include "uikit/Wke/WkeScriptBindings.h"

#include "tests/app/TestTempDir.h"

#include "kit/core/SResProvider.h"
#include "uikit/dialog/CDlgStack.h"
#include "kit/host/CSimpleWnd.h"
#include "kit/host/SApplication.h"
#include "kit/render/SRenderFactory_Skia.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace SOUI;

// Runs the web dialog modally against pages that each test places on the local service. Because
// DoModal blocks, whatever a test does to an open dialog happens in the onInit and onState hooks
// of ProbeDlg, or in script lines inside the page. A loaded or failed page reaches the dialog as a
// page state message; the base class handles it first, then the probe records a snapshot and calls
// the hook. The result of DoModal shows which script call or close ended the dialog. The fixture
// connects the account module, page services, address opener and application before each test and
// disconnects them after it.
constexpr int kPageWidth = 300;
constexpr int kPageHeight = 200;
constexpr int kPadding = 7;  // the layout's root padding, on every side

using account_test::ReadText;
using account_test::WriteText;

std::wstring Wide(const std::string& text)
{
    return Utf8ToWide(text);
}

// A page of the given size whose stand-in script runs once it has loaded.
std::string ScriptedPage(const std::string& script, const std::string& title = "页面")
{
    // The size goes into the meta tag as 300x200. Each script call must stand on a line of its
    // own, so callers join several with a newline.
    return "<html><head><title>" + title + "</title><meta name=\"standin-size\" content=\"" +
        std::to_string(kPageWidth) + "x" + std::to_string(kPageHeight) +
        "\"></head><body>正文<script type=\"text/x-standin\">\n" + script + "\n</script></body></html>";
}

// Handles what is already queued and returns without waiting. Messages posted to the main window
// can still be in the queue when a modal loop has ended, and tests call this before they look at
// them.
void PumpMessages()
{
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

CSize WindowSize(HWND window)
{
    RECT rc{};
    ::GetWindowRect(window, &rc);
    return CSize(rc.right - rc.left, rc.bottom - rc.top);
}

// The dialog with a look at each page state it handled.
class ProbeDlg : public SDlgWke {
public:
    // A copy of the dialog's state at one page message, so it can be checked after the dialog and
    // its window are gone.
    struct State {
        int code;
        int pageState;
        CSize size;
        std::wstring url;
        int type;
    };
    std::vector<State> states;
    std::function<void(ProbeDlg&)> onInit;
    std::function<void(ProbeDlg&, const State&)> onState;

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD id = 0) override
    {
        // The base class goes first, so the hooks and the snapshot see the dialog as it is after
        // the message: resized, with its new page state and address.
        const BOOL handled = SDlgWke::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, id);
        if (uMsg == WM_INITDIALOG && onInit) onInit(*this);
        if (uMsg == SWkeWebkit::kMsgPageState) {
            // The code travels in an unsigned WPARAM and is cast through INT_PTR so that a
            // negative one keeps its sign. Without a browser control the address is left empty.
            states.push_back({static_cast<int>(static_cast<INT_PTR>(wParam)), GetPageState(), WindowSize(m_hWnd),
                              GetWebView() ? std::wstring(GetWebView()->GetUrl().c_str()) : std::wstring(),
                              GetPageType()});
            // The reference points into states and is good only until the next state is recorded,
            // when the vector may move its elements.
            if (onState) onState(*this, states.back());
        }
        return handled;
    }

    void Click(const wchar_t* name)
    {
        SWindow* button = FindChildByName(name);
        ASSERT_NE(button, nullptr) << name;
        // Fires the command directly, with no mouse message, so the button's place on the screen
        // does not matter.
        button->FireCommand();
    }
};

// The main window's stand-in: records what the script functions post to it.
class MainWindowProbe : public CSimpleWnd {
public:
    std::vector<std::pair<UINT, WPARAM>> posted;

    BOOL ProcessWindowMessage(HWND, UINT uMsg, WPARAM wParam, LPARAM, LRESULT& lResult, DWORD = 0) override
    {
        // Just these two messages are recorded and answered. Returning FALSE leaves the others to
        // the default handling, which creating and destroying the window depends on.
        if (uMsg == kMsgWkeOpenLogin || uMsg == kMsgWkeOpenQQLogin) {
            posted.emplace_back(uMsg, wParam);
            lResult = 0;
            return TRUE;
        }
        return FALSE;
    }
};

struct Opened {
    HWND owner;
    std::wstring url;
};

// A timer callback is a plain function and can capture nothing, so the dialog is passed to it
// through this global.
ProbeDlg* g_unclosed = nullptr;  // the dialog a close control should end

class WkeDialogTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::wstring folder;
        GetModuleDir(folder);
        // The engine is loaded once for the whole suite, from the folder of the running module,
        // before any dialog creates a browser control.
        ASSERT_EQ(wke_engine::LoadFrom(JoinPath(folder, kWkeEngineFileName), nullptr, nullptr), 1);
    }

    void SetUp() override
    {
        CDlgStack::Instance()->ResetForTests();  // as in a fresh process
        WriteText(dir_ / L"config.ini", "");
        WriteText(dir_ / L"vip_server.ini", "[Server]\r\nReportSwitch=1\r\n");
        account_ = CAccountModule::Instance();
        ASSERT_TRUE(account_test::InitAccountModule(account_, dir_ / L"config.ini", AppSite(),
                                                    Wide(test_service::HttpUrl("/mgmt/")),
                                                    Wide(test_service::HttpUrl("/page/"))));
        account_->SetFeedbackSite(Wide(test_service::HttpUrl("/fb/")), L"0123456789012345678901234567");
        // A plain pointer to a member of the fixture is handed over, so TearDown has to take it
        // back before the fixture is destroyed.
        SetWkePageServices(&services_);
        // Records the address in place of opening it, so no browser starts during the tests. It
        // holds this, which is why TearDown removes it as well.
        SetWkeUrlOpener([this](HWND owner, const std::wstring& url) {
            opened_.push_back({owner, url});
            return true;
        });

        factory_ = new SRenderFactory_Skia;
        app_ = std::make_unique<SApplication>(factory_, ::GetModuleHandleW(nullptr), L"MainClsOVSysRefit");
        // Drops the reference that came with new. The application keeps its own, so factory_ is
        // good only while app_ lives.
        factory_->Release();
        // The layout can create the browser control only once its class is registered, so this
        // comes before the first dialog.
        app_->RegisterWindowClass<SWkeWebkit>();
        auto* res = new SResProviderPE;
        ASSERT_TRUE(res->Init(::GetModuleHandleW(nullptr)));
        app_->AddResProvider(res, nullptr);
        res->Release();
    }

    void TearDown() override
    {
        SetWkePageServices(nullptr);
        SetWkeUrlOpener(nullptr);
        // The handle belongs to a window local to the test and no longer valid by now, so it must
        // not stay behind in the process-wide stack.
        CDlgStack::Instance()->SetMainWindow(nullptr);
        app_.reset();
        CAccountModule::ResetForTests();
    }

    static std::wstring AppSite() { return Wide(test_service::HttpUrl("/acct/")); }
    // Each page address carries its JSON percent-encoded after ?param=, so tests compare this
    // beginning and search the rest for single members.
    static std::wstring PageUrlPrefix(const std::string& path)
    {
        return Wide(test_service::HttpUrl(path)) + L"?param=";
    }

    INT_PTR Run(ProbeDlg& dialog) { return dialog.DoModal(nullptr); }

    TestTempDir dir_;
    CAccountModule* account_ = nullptr;
    CAccountPageServices services_;
    std::vector<Opened> opened_;
    SRenderFactory_Skia* factory_ = nullptr;
    std::unique_ptr<SApplication> app_;
};

// 314 by 214: the page's 300 by 200 plus 7 of padding on both sides.
const CSize kLoadedSize(kPageWidth + 2 * kPadding, kPageHeight + 2 * kPadding);

TEST_F(WkeDialogTest, EachTypeLoadsItsPageAndThePageEndsTheDialog)
{
    struct Case {
        int type;
        int loginKind;
        const char* path;
        const char* script;
        INT_PTR result;
        // In this encoding %22 is a quote and %3A a colon, so the first row looks for
        // "loginFlag":"phone", which login kind 2 brings about.
        const wchar_t* inJson;  // percent-encoded piece of the address's JSON
    };
    // The number a script passes is not always the result: -3 on the login page ends with 1 and -1
    // on the about page with 8, while -2 and -4 of the user centre come back unchanged. The 5 on
    // the about page must leave the dialog open, or the -1 after it would not be what ends it.
    const Case cases[] = {
        {1, 2, "/acct/UserLogin/DoMergeLoginNew", "call jsLoginDlgNotify -3", 1, L"%22loginFlag%22%3A%22phone%22"},
        {1, 0, "/acct/UserLogin/DoMergeLoginNew", "call jsLoginDlgNotify 0", 0, L"%22dev%22%3A%22soui%22"},
        {4, 0, "/acct/Index/UserLogin/UserCenterMid", "call UserinfoDlgNotify -2", -2, L"%22device_login%22%3A%221%22"},
        {9, 0, "/acct/Index/UserLogin/UserCenterMid", "call UserinfoDlgNotify -4", -4, L"%22device_login%22"},
        {5, 0, "/acct/Index/UserLogin/About", "call jsAboutDlgNotify 5\ncall jsAboutDlgNotify -1", 8, L"%22u_id%22"},
        {10, 0, "/fb/QuestionAdvice/questionAdvice", "call fb_close", 8, L"%22session_id%22"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The page has to be in place before Run, which loads it and returns only when the dialog
        // has ended.
        test_service::SetPage(c.path, ScriptedPage(c.script));
        ProbeDlg dialog;
        dialog.SetType(c.type);
        dialog.SetLoginKind(c.loginKind);
        EXPECT_EQ(Run(dialog), c.result);
        ASSERT_FALSE(dialog.states.empty());
        const ProbeDlg::State& loaded = dialog.states.front();
        EXPECT_EQ(loaded.code, 0);
        EXPECT_EQ(loaded.pageState, 0);
        EXPECT_EQ(loaded.url.rfind(PageUrlPrefix(c.path), 0), 0u) << loaded.url;
        EXPECT_NE(loaded.url.find(c.inJson), std::wstring::npos) << loaded.url;
        // Content size plus the root's padding; the hidden caption adds nothing.
        EXPECT_EQ(loaded.size, kLoadedSize);
        EXPECT_EQ(dialog.GetPageUrl(), loaded.url);
    }
}

// The run command's demo fixture serves a page at every address the account
// stand-in builds for the dialogs: each loads, sized to its page, shows no
// error view, and ends its dialog when the user clicks the page's close
// control (the cross in its top right-hand corner, in the browser control's
// caption band) through the page's script function for it.
TEST_F(WkeDialogTest, TheDemoFixtureServesAPageForEveryDialogOfTheAccountSite)
{
    // The address of type 8 is built from this global. Normally a login page supplies it through
    // its script, but here the registration dialog is opened directly.
    WkeDlgRegisterPath = L"Index/UserLogin/NewRegister?";
    const struct {
        int type;
        const char* path;
        INT_PTR closed;  // jsCommonTipDlg ends with 2, jsAboutDlgNotify -1 and fb_close with 8
    } cases[] = {
        {1, "/acct/UserLogin/DoMergeLoginNew", 2},     {8, "/acct/Index/UserLogin/NewRegister", 2},
        {4, "/acct/Index/UserLogin/UserCenterMid", 2}, {5, "/acct/Index/UserLogin/About", 8},
        {10, "/fb/QuestionAdvice/questionAdvice", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        ProbeDlg dialog;
        dialog.SetType(c.type);
        // Starts as true, so a dialog that never reports a page state fails the check below.
        bool errorShown = true;
        dialog.onState = [&](ProbeDlg& d, const ProbeDlg::State&) {
            SWindow* error = d.FindChildByName(L"wnd_error");
            errorShown = error && error->IsVisible();
            g_unclosed = &d;
            // Once the page has its place in the dialog: the mouse onto the
            // cross, pressed and released there.
            ::SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR timer, DWORD) {
                const CRect view = g_unclosed->GetWebView()->GetWindowRect();
                // Until the layout has run, the control has no area and no corner to aim at. The
                // timer is left running and looks again 20 ms later.
                if (view.IsRectEmpty()) return;
                ::KillTimer(nullptr, timer);
                // 18 pixels in from the right and down from the top. For a control 300 wide placed
                // at 7, 7 the right edge is 307, which puts the click at 289, 25.
                const LPARAM at = MAKELPARAM(view.right - 18, view.top + 18);
                // The move comes first, as with a real mouse, so the control under the pointer
                // knows of it before the button goes down. All three are posted, which keeps them
                // in this order.
                g_unclosed->PostMessage(WM_MOUSEMOVE, 0, at);
                g_unclosed->PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
                g_unclosed->PostMessage(WM_LBUTTONUP, 0, at);
                // A click that closes nothing: the dialog ends 10 s after it
                // with page command 0, which no close control gives. Set
                // once the click is queued, so that however long the page
                // takes to load, this comes only after the click was handled:
                // a timer fires only when no posted message waits.
                ::SetTimer(nullptr, 0, 10000, [](HWND, UINT, UINT_PTR timer, DWORD) {
                    ::KillTimer(nullptr, timer);
                    g_unclosed->PostMessage(kMsgWkePageCommand, 0, 0);
                });
            });
        };
        EXPECT_EQ(Run(dialog), c.closed);
        ASSERT_FALSE(dialog.states.empty());
        EXPECT_EQ(dialog.states.front().code, 0);
        EXPECT_EQ(dialog.states.front().url.rfind(PageUrlPrefix(c.path), 0), 0u)
            << WideToUtf8(dialog.states.front().url);
        EXPECT_FALSE(errorShown);
        // 160 by 160 is the size of the error view, as the next test shows.
        EXPECT_NE(dialog.states.front().size, CSize(160, 160)) << "sized to its page";
    }
}

TEST_F(WkeDialogTest, TypesWithoutAPageOpenStraightIntoTheErrorView)
{
    for (int type : {3, 6}) {
        ProbeDlg dialog;
        dialog.SetType(type);
        CSize size;
        bool errorShown = false;
        dialog.onInit = [&](ProbeDlg& d) {
            size = WindowSize(d.m_hWnd);
            SWindow* error = d.FindChildByName(L"wnd_error");
            errorShown = error && error->IsVisible();
            // Posted and not sent, so that the dialog finishes its initialisation before it is
            // told to close.
            d.PostMessage(WM_CLOSE);
        };
        // 2 is what WM_CLOSE gives. It is the same value that several close controls give, so it
        // does not by itself tell which way a dialog was closed.
        EXPECT_EQ(Run(dialog), 2);
        EXPECT_TRUE(errorShown) << type;
        EXPECT_EQ(size, CSize(160, 160)) << type;
        EXPECT_TRUE(dialog.GetPageUrl().empty());
    }
}

TEST_F(WkeDialogTest, RegistrationAndLoginAreReachedFromAnOpenDialog)
{
    // Command 12 carries a path. The open dialog turns into type 8 and loads that path, and a
    // question mark is added to it so that the parameters can follow.
    test_service::SetPage("/acct/UserLogin/DoMergeLoginNew",
                          ScriptedPage("call jsLoginDlgNotify 12 \"Index/UserLogin/NewRegister\""));
    test_service::SetPage("/acct/Index/UserLogin/NewRegister", ScriptedPage("call jsLoginDlgNotify -5"));
    ProbeDlg first;
    first.SetType(1);
    EXPECT_EQ(Run(first), -5);
    EXPECT_EQ(first.GetPageType(), 8);
    EXPECT_EQ(WkeDlgRegisterPath, L"Index/UserLogin/NewRegister?");
    // Two states from a single Run: the second page was loaded into the same dialog and no second
    // one was opened.
    ASSERT_EQ(first.states.size(), 2u);
    EXPECT_EQ(first.states[1].url.rfind(PageUrlPrefix("/acct/Index/UserLogin/NewRegister"), 0), 0u);
    // Decoded, this is "u_id":"", an empty user id in the address of the registration page.
    EXPECT_NE(first.states[1].url.find(L"%22u_id%22%3A%22%22"), std::wstring::npos) << "nobody on this page";
    EXPECT_EQ(first.states[1].size, kLoadedSize);

    // The user centre asks for the login page of type 7.
    test_service::SetPage("/acct/Index/UserLogin/UserCenterMid", ScriptedPage("call UserinfoDlgNotify 14"));
    // Takes the place of the script set above at the same address. Type 7 uses the login path of
    // type 1, and without this change the page would go on to the registration again.
    test_service::SetPage("/acct/UserLogin/DoMergeLoginNew", ScriptedPage("call jsLoginDlgNotify 1"));
    ProbeDlg second;
    second.SetType(4);
    EXPECT_EQ(Run(second), 1);
    EXPECT_EQ(second.GetPageType(), 7);
    ASSERT_EQ(second.states.size(), 2u);
    EXPECT_EQ(second.states[1].url.rfind(PageUrlPrefix("/acct/UserLogin/DoMergeLoginNew"), 0), 0u);
    EXPECT_EQ(second.states[1].size, kLoadedSize);
}

TEST_F(WkeDialogTest, FailedPageShowsTheErrorViewAndReportsItsAddressWithoutTheQuery)
{
    // The 404 comes with a page that could be shown, so it is the status that has to send the
    // dialog into its error view.
    test_service::SetPage("/acct/Index/UserLogin/About", "<html><title>没有</title></html>", 404);
    ProbeDlg dialog;
    dialog.SetType(5);
    // The error view does not end by itself; without this message Run would not return.
    dialog.onState = [](ProbeDlg& d, const ProbeDlg::State&) { d.PostMessage(WM_CLOSE); };
    EXPECT_EQ(Run(dialog), 2);
    ASSERT_EQ(dialog.states.size(), 1u);
    EXPECT_EQ(dialog.states[0].code, SWkeWebkit::kPageFailed);
    EXPECT_EQ(dialog.states[0].pageState, SDlgWke::kPageStateFailed);
    EXPECT_EQ(dialog.states[0].size, CSize(160, 160));

    const std::string log = ReadText(dir_ / L"vip_events.log");
    const std::wstring address = Wide(test_service::HttpUrl("/acct/Index/UserLogin/About"));
    // The whole log is compared, so a second report or a different line fails too. The address is
    // expected without the ?param= part that the dialog added when loading.
    EXPECT_EQ(log, "report\t3\t" + WebPageLoadFailJson(address) + "\n");
    EXPECT_EQ(log.find("param"), std::string::npos);
}

TEST_F(WkeDialogTest, TimedOutPageShowsTheErrorViewAndReloadWaitsWithoutTimeOut)
{
    // The first answer waits at the gate until the test lets it go.
    test_service::SetPage("/acct/Index/UserLogin/About", ScriptedPage("call jsAboutDlgNotify -1"), 200, {}, "about");
    ProbeDlg dialog;
    dialog.SetType(5);
    CSize reloadSize;
    // Frames stand in for time: 3100 of them count as 31 s, which is 10 ms each, so the time-out
    // is reached without really waiting.
    dialog.onInit = [](ProbeDlg& d) {
        // 31 s of frames at once: the load is still waiting at the gate.
        for (int frame = 0; frame < 3100; ++frame) d.GetWebView()->OnNextFrame();
    };
    dialog.onState = [&](ProbeDlg& d, const ProbeDlg::State& state) {
        // The hook also runs for the page that loads after the reload, and that one must be left
        // alone so that its script can end the dialog.
        if (state.code != SWkeWebkit::kPageTimedOut) return;
        // The gate opens before the click; otherwise the untimed reload could wait for an answer
        // that never comes.
        test_service::Release("about");
        d.Click(L"btn_flush");
        // Read right after the click, before the new page can set its own size: 750 + 14 by 470 +
        // 14, so 764 by 484 while loading.
        reloadSize = WindowSize(d.m_hWnd);
        // The reload is not timed, however long it takes.
        for (int frame = 0; frame < 4000; ++frame) d.GetWebView()->OnNextFrame();
    };
    EXPECT_EQ(Run(dialog), 8);
    ASSERT_EQ(dialog.states.size(), 2u);
    EXPECT_EQ(dialog.states[0].code, SWkeWebkit::kPageTimedOut);
    EXPECT_EQ(dialog.states[0].pageState, SDlgWke::kPageStateFailed);
    EXPECT_EQ(dialog.states[0].size, CSize(160, 160));
    EXPECT_EQ(reloadSize, CSize(750 + 2 * kPadding, 470 + 2 * kPadding));
    EXPECT_EQ(dialog.states[1].code, 0);
    EXPECT_EQ(dialog.states[1].size, kLoadedSize);
    // A position of 0 means that the log begins with this report.
    EXPECT_EQ(ReadText(dir_ / L"vip_events.log").find("report\t3\t"), 0u) << "the time-out was reported";
}

TEST_F(WkeDialogTest, ScriptCallsReachTheProgramFromTheProductsSites)
{
    MainWindowProbe main;
    // A real window is needed because the script functions post to a window handle. It is never
    // shown.
    ASSERT_NE(main.CreateNative(L"main", WS_POPUP, 0, 0, 0, 10, 10, nullptr), nullptr);
    CDlgStack::Instance()->SetMainWindow(main.m_hWnd);
    // The two calls with 11 differ in the scheme: the https address, in capitals, goes to the
    // opener and the file address does not. The -3 comes last because it ends the dialog, with
    // result 1.
    test_service::SetPage("/acct/UserLogin/DoMergeLoginNew",
                          ScriptedPage("call jsQQLoginClick \"http://127.0.0.1:9/qq?code=1\"\n"
                                       "call jsLoginDlgNotify 11 \"HTTPS://127.0.0.1:9/help\"\n"
                                       "call jsLoginDlgNotify 11 \"file:///C:/Windows/notepad.exe\"\n"
                                       "call jsLoginDlgNotify -3"));
    ProbeDlg login;
    login.SetType(1);
    std::string systemInfo;
    HWND loginWindow = nullptr;
    login.onState = [&](ProbeDlg& d, const ProbeDlg::State&) {
        // Kept here for the comparison below, since the dialog's window no longer exists once Run
        // has returned.
        loginWindow = d.m_hWnd;
        const jsValue value = wkeRunJSW(d.GetWebView()->GetView(), L"call jsGetSystemInfo");
        systemInfo = WideToUtf8(jsToStringW(nullptr, value));
    };
    EXPECT_EQ(Run(login), 1);
    EXPECT_EQ(login.GetQQLoginText(), L"http://127.0.0.1:9/qq?code=1");
    ASSERT_EQ(opened_.size(), 1u) << "only web addresses are opened";
    EXPECT_EQ(opened_[0].url, L"HTTPS://127.0.0.1:9/help");
    EXPECT_EQ(opened_[0].owner, loginWindow);
    EXPECT_EQ(systemInfo, WideToUtf8(services_.GetSystemInfo()));
    EXPECT_FALSE(systemInfo.empty());

    // The user centre's sign-in closes it and asks the main window for the
    // login dialog, with its own type.
    test_service::SetPage("/acct/Index/UserLogin/UserCenterMid", ScriptedPage("call wc_UserLogin"));
    ProbeDlg centre;
    centre.SetType(4);
    EXPECT_EQ(Run(centre), 2);
    // The requests are posted, so they have to be dispatched before the list is compared. It holds
    // one from each dialog: the sign-in text of the first and the login request of the second,
    // whose parameter is that dialog's type 4.
    PumpMessages();
    const std::vector<std::pair<UINT, WPARAM>> expected = {{kMsgWkeOpenQQLogin, 0}, {kMsgWkeOpenLogin, 4}};
    EXPECT_EQ(main.posted, expected);
    // Done while the probe still exists, because the window sends its last messages to that
    // object.
    main.DestroyWindow();
}

TEST_F(WkeDialogTest, AForeignPageGetsNothingDone)
{
    MainWindowProbe main;
    ASSERT_NE(main.CreateNative(L"main", WS_POPUP, 0, 0, 0, 10, 10, nullptr), nullptr);
    CDlgStack::Instance()->SetMainWindow(main.m_hWnd);
    // Same server, but outside the application site's path: not the product's.
    const std::string foreign = test_service::HttpUrl("/acctx/page");
    // The dialog starts on a page of the product and is then led away by it, so the page in view
    // at the time of the call has to count and not the one the dialog was opened with.
    test_service::SetPage("/acct/UserLogin/DoMergeLoginNew", ScriptedPage("navigate " + foreign));
    test_service::SetPage("/acctx/page",
                          ScriptedPage("call jsQQLoginClick \"http://127.0.0.1:9/qq\"\n"
                                       "call jsLoginDlgNotify 11 \"https://127.0.0.1:9/x\"\n"
                                       "call jsLoginDlgNotify -3"));
    ProbeDlg login;
    login.SetType(1);
    jsValue systemInfo = 1;
    login.onState = [&](ProbeDlg& d, const ProbeDlg::State& state) {
        // Waits for the foreign page. From the second state on it acts whatever the address is, so
        // the dialog gets closed even if the navigation ended up elsewhere.
        if (state.url != Wide(foreign) && d.states.size() < 2) return;
        systemInfo = wkeRunJSW(d.GetWebView()->GetView(), L"call jsGetSystemInfo");
        d.PostMessage(WM_CLOSE);
    };
    // 2 comes from the posted WM_CLOSE. Had the page's -3 been obeyed, the result would have been
    // 1, as in the test before.
    EXPECT_EQ(Run(login), 2) << "the foreign page's -3 and close did nothing";
    // Shows that the foreign page really was fetched; otherwise the checks for things not done
    // would hold without having tested anything.
    EXPECT_EQ(test_service::RequestsFor("/acctx/page").size(), 1u);
    EXPECT_TRUE(login.GetQQLoginText().empty());
    EXPECT_TRUE(opened_.empty());
    EXPECT_EQ(systemInfo, jsUndefined());
    // Without this a posted request would still be in the queue, and the list would look empty for
    // the wrong reason.
    PumpMessages();
    EXPECT_TRUE(main.posted.empty());
    main.DestroyWindow();
}

TEST(ProductSites, AddressesAreOnASiteBySchemeHostPortAndPath)
{
    const std::wstring site = L"https://app.example.test/acct/";
    // Letter case in scheme and host does not matter, and port 443 is the same as none for https.
    // The path must begin with /acct/ including its last slash, so /acct and /acctx/x are both
    // outside. In the row with @, the product's name is mere user information and the host is
    // evil.test.
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"https://app.example.test/acct/Index/About?param=1", true},
        {L"HTTPS://APP.example.test/acct/x", true},
        {L"https://app.example.test:443/acct/x", true},
        {L"https://app.example.test/acct", false},
        {L"https://app.example.test/acctx/x", false},
        {L"http://app.example.test/acct/x", false},
        {L"https://app.example.test:8443/acct/x", false},
        {L"https://app.example.test.evil/acct/x", false},
        {L"https://app.example.test@evil.test/acct/x", false},
        {L"file:///C:/acct/x", false},
        {L"", false},
    };
    for (const auto& [url, on] : cases) EXPECT_EQ(IsUrlOnSite(url, site), on) << std::wstring(url);
    // A site given without a path covers the paths on its host.
    EXPECT_TRUE(IsUrlOnSite(L"https://fb.example.test/QuestionAdvice/x", L"https://fb.example.test"));
}

}  // namespace
