// The caption of the running program: its account area per login of the
// account stand-in, the messages that the module and the web pages send
// to the main window, the login-result boxes, the sign button, copy-data
// records, the caption menu's commands, and the QQ login dialog.
#include "tests/UI/program/ProgramFixture.h"

#include "UI/modules/AccountModule.h"
#include "UI/main/CopyDataRecord.h"
#include "UI/dialogs/DlgQQLogin.h"
#include "UI/main/MainDlg.h"
#include "UI/main/PartCaption.h"
#include "app/StringUtil.h"
#include "kit/core/SWindow.h"
#include "uikit/dialog/CDlgStack.h"
#include "uikit/CustomControls/SImageWndEx.h"
#include "uikit/Wke/SDlgWke.h"
#include "tests/fakes/MouseClick.h"

#include <algorithm>
#include <map>
#include <memory>

namespace {

using program_test::Joined;

constexpr wchar_t kWelcome[] = L"LAYOUT:XML_DLG_WELCOME";
constexpr wchar_t kWke[] = L"LAYOUTGLOBAL:XML_WKEDLG";
constexpr wchar_t kTip[] = L"LAYOUTGLOBAL:XML_TIP";
constexpr wchar_t kQQ[] = L"LAYOUTGLOBAL:XML_DLG_QQ_LOGIN";
constexpr char kAccountSite[] = "http://127.0.0.1:9/acct/";
constexpr wchar_t kTitle[] = L"Osvin一键系统重装(联运版)";

CMainDlg* Main()
{
    return CMainDlg::Existing();
}

SOUI::SWindow* Child(const wchar_t* name)
{
    return Main() ? Main()->FindChildByName(name) : nullptr;
}

HWND MainHwnd()
{
    return Main() ? Main()->m_hWnd : nullptr;
}

bool Has(const std::wstring& text, const std::wstring& part)
{
    return text.find(part) != std::wstring::npos;
}

// One web dialog as the caption opened it.
struct WebDialog {
    int type = 0;
    int preset = 0;
    INT_PTR result = -100;
};

// A result box: its texts when it came up and how it ended.
struct ResultBox {
    std::wstring texts;
    INT_PTR result = -100;
};

class CaptionTest : public program_test::ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        // The short start-up: no update check after the window shows.
        WriteServerIni("ConfigLoaded=0\r\nHeadImageUrl=http://127.0.0.1:9/head.png\r\n");
        env_.services.accountSite = kAccountSite;
        env_.services.productPage = "http://127.0.0.1:9/page/product";
        env_.services.tutorialPage = "http://127.0.0.1:9/page/tutorial";
    }

    // The welcome dialog confirmed, the web dialogs recorded and handed to
    // `onWeb` (asked again while it returns true; its false leaves the
    // dialog to end with its code), the result boxes recorded and handed to
    // `onBox` the same way.
    void Answer()
    {
        answers_ = {
            {kWelcome, L"btn_confirm"},
            {kWke, L"", 0, nullptr,
             [this](SOUI::ModalDialog& d) {
                 auto* web = dynamic_cast<SOUI::SDlgWke*>(d.Host());
                 if (!web) return false;
                 if (!webIndex_.count(d.Info().hwnd)) {
                     webIndex_[d.Info().hwnd] = web_.size();
                     web_.push_back({web->GetPageType(), web->GetLoginKind()});
                 }
                 const size_t index = webIndex_[d.Info().hwnd];
                 if (onWeb && onWeb(*web, index)) return true;
                 d.End(webEnd);
                 return false;
             }},
            {kTip, L"", 0, nullptr,
             [this](SOUI::ModalDialog& d) {
                 if (!boxIndex_.count(d.Info().hwnd)) {
                     boxIndex_[d.Info().hwnd] = boxes_.size();
                     boxes_.push_back({Joined(d.Texts())});
                 }
                 return onBox ? onBox(d, boxIndex_[d.Info().hwnd]) : (d.End(2), false);
             }},
        };
    }

    void OnModalDialogEnded(const SOUI::ModalDialogInfo& info, INT_PTR result) override
    {
        ProgramFixture::OnModalDialogEnded(info, result);
        if (auto it = webIndex_.find(info.hwnd); it != webIndex_.end()) {
            web_[it->second].result = result;
            webIndex_.erase(it);
        }
        if (info.layout == kQQ) qqEnded_ = true;
        if (auto it = boxIndex_.find(info.hwnd); it != boxIndex_.end()) {
            boxes_[it->second].result = result;
            boxIndex_.erase(it);
        }
    }

    Step Ready()
    {
        return [] { return Main() && IsWindowVisible(MainHwnd()) && Main()->EngineReady(); };
    }
    Step WaitWelcome()
    {
        return [this] { return SawDialog(kWelcome); };
    }
    static Step Post(UINT message, WPARAM wParam, LPARAM lParam)
    {
        return [=] { return PostMessageW(MainHwnd(), message, wParam, lParam) != FALSE; };
    }
    static Step Quit()
    {
        return [] {
            PostQuitMessage(0);
            return true;
        };
    }
    // Waits until no modal dialog is up any more.
    Step Settled()
    {
        return [this] { return webIndex_.empty() && boxIndex_.empty() && CDlgStack::Instance()->Dialogs().empty(); };
    }

    int Start(std::vector<Step> steps)
    {
        Answer();
        std::vector<Step> all = {Ready(), WaitWelcome()};
        all.insert(all.end(), steps.begin(), steps.end());
        return Run(L"", all);
    }

    size_t CountEvents(const std::string& line) const
    {
        size_t n = 0;
        for (const std::string& e : AccountEvents())
            if (e == line) ++n;
        return n;
    }
    bool HasEvent(const std::string& line) const { return CountEvents(line) > 0; }

    std::vector<WebDialog> web_;
    std::map<HWND, size_t> webIndex_;
    INT_PTR webEnd = 0;
    std::function<bool(SOUI::SDlgWke&, size_t)> onWeb;
    std::vector<ResultBox> boxes_;
    std::map<HWND, size_t> boxIndex_;
    std::function<bool(SOUI::ModalDialog&, size_t)> onBox;
    bool qqEnded_ = false;

    // Another run in the same test (which makes the module afresh): the
    // stand-in's [Local] lines, and nothing seen yet.
    void NextRun(const char* localLines)
    {
        WriteLocalIni(localLines);
        web_.clear();
        boxes_.clear();
        seen_.clear();
        qqEnded_ = false;
    }

    // A login dialog's answer: the QQ login asked for once, the login dialog
    // kept open until the QQ login has ended, then ended with webEnd.
    std::function<bool(SOUI::SDlgWke&, size_t)> OpenQQOnce()
    {
        auto asked = std::make_shared<bool>(false);
        return [this, asked](SOUI::SDlgWke&, size_t) {
            if (!*asked) {
                *asked = true;
                PostMessageW(MainHwnd(), kQQLoginMessage, 0, 0);
                return true;
            }
            return !qqEnded_;
        };
    }
};

struct AreaLook {
    bool signShown = false;
    std::wstring signText;
    std::wstring signClass;
    bool headShown = false;
    std::wstring headUrl;
};

AreaLook ReadArea()
{
    AreaLook look;
    if (SOUI::SWindow* sign = Child(L"btn_sign")) {
        look.signShown = sign->IsVisible(true);
        look.signText = sign->GetWindowText().c_str();
        look.signClass = sign->GetClassName2().c_str();
    }
    if (auto* head = Main() ? Main()->FindChildByName2<SOUI::SImageWndEx>(L"img_head") : nullptr) {
        look.headShown = head->IsVisible(true);
        look.headUrl = head->GetUrl().c_str();
    }
    return look;
}

// The area as the module reports the login once it knows the main window,
// per login of the stand-in and with the server's account switch off.
TEST_F(CaptionTest, AccountAreaPerLoginAndSwitch)
{
    struct Case {
        const char* local;
        const char* server;
        bool signShown;
        const wchar_t* signText;
        const wchar_t* signClass;
        bool headShown;
    };
    const Case cases[] = {
        {"Login=nobody\r\n", "", true, L"登录", L"gts_md_btn_sign", false},
        {"Login=device\r\n", "", true, L"个人中心", L"gcls_md_btn_signed", true},
        {"Login=user\r\nLoginKind=3\r\n", "", true, L"个人中心", L"gcls_md_btn_signed", true},
        {"Login=device\r\n", "AccountEnabled=0\r\n", false, nullptr, nullptr, false},
        {"Login=nobody\r\n", "AccountEnabled=0\r\n", false, nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.local) + c.server);
        NextRun(c.local);
        WriteServerIni(std::string("ConfigLoaded=0\r\nHeadImageUrl=http://127.0.0.1:9/head.png\r\n") + c.server);
        AreaLook look;
        EXPECT_EQ(Start({[&] {
                             look = ReadArea();
                             return true;
                         },
                         Quit()}),
                  0);
        EXPECT_EQ(look.signShown, c.signShown);
        EXPECT_EQ(look.headShown, c.headShown);
        if (c.signText) {
            EXPECT_EQ(look.signText, c.signText);
            EXPECT_EQ(look.signClass, c.signClass);
        }
        if (c.headShown) {
            EXPECT_EQ(look.headUrl, L"http://127.0.0.1:9/head.png");
        }
    }
}

// 1166 opens the login dialog with the page's preset and, from a user
// centre (type 4), the user centre after it; 1168 opens the QQ login only
// over an open login dialog, with the address the page handed over.
TEST_F(CaptionTest, LoginAnotherAccountAndTheQQLogin)
{
    std::wstring qqUrl;
    const auto openQQ = OpenQQOnce();
    onWeb = [openQQ](SOUI::SDlgWke& web, size_t index) {
        if (index != 3) return false;
        // The last login dialog stays while the QQ login opens over it.
        web.SetQQLoginText(L"http://127.0.0.1:9/qq?code=7");
        return openQQ(web, index);
    };
    Answer();
    answers_.push_back({kQQ, L"", 0, nullptr, [&](SOUI::ModalDialog& d) {
                            if (auto* qq = dynamic_cast<SOUI::SDlgQQLogin*>(d.Host())) qqUrl = qq->LoginUrl();
                            d.End(8);
                            return false;
                        }});
    std::vector<Step> steps = {Ready(),
                               WaitWelcome(),
                               Post(kLoginAnotherMessage, 9, 3),
                               Settled(),
                               Post(kLoginAnotherMessage, 4, 2),
                               Settled(),
                               Post(kQQLoginMessage, 0, 0),
                               Settled(),
                               Post(kLoginAnotherMessage, 9, 0),
                               [&] { return web_.size() == 4; },
                               Settled(),
                               Quit()};
    EXPECT_EQ(Run(L"", steps), 0);
    EXPECT_FALSE(timedOut_);
    ASSERT_EQ(web_.size(), 4u);
    EXPECT_EQ(web_[0].type, 1);
    EXPECT_EQ(web_[0].preset, 3);
    EXPECT_EQ(web_[1].type, 1);
    EXPECT_EQ(web_[1].preset, 2);
    EXPECT_EQ(web_[2].type, 4) << "a user centre's request opens the user centre again";
    EXPECT_EQ(web_[3].type, 1) << "a type other than 4 opens no user centre; 1168 alone opened nothing";
    EXPECT_EQ(qqUrl, L"http://127.0.0.1:9/qq?code=7");
    size_t qqDialogs = 0;
    for (const auto& d : seen_) qqDialogs += d.layout == kQQ;
    EXPECT_EQ(qqDialogs, 1u);
}

// 31024 closes an open login dialog after a successful login, except for
// a device login; an error in it shows its box, and the login dialog opens
// again when the user asks for it; 31025 opens customer service for the
// login page; 31028 with 0 does nothing.
TEST_F(CaptionTest, LoginStateAndCustomerServiceMessages)
{
    // Device login: a success report leaves the open login dialog alone.
    onWeb = [](SOUI::SDlgWke&, size_t index) {
        if (index == 0) SendMessageW(MainHwnd(), kLoginChangedMessage, 1, 0);
        return false;  // still open after the report: ends with webEnd
    };
    webEnd = 5;
    onBox = [](SOUI::ModalDialog& d, size_t) {
        d.Press(L"btn_ok");  // "重新登录"
        return false;
    };
    EXPECT_EQ(Start({Post(kLoginAnotherMessage, 9, 0), Settled(), Post(kLoginResultMessage, 0, 0),
                     Post(kLoginCustomerMessage, 0, 0), Post(kLoginChangedMessage, 0, -10),
                     [&] { return web_.size() == 2; }, Settled(), Quit()}),
              0);
    EXPECT_FALSE(timedOut_);
    ASSERT_EQ(web_.size(), 2u);
    EXPECT_EQ(web_[0].result, 5) << "a device login does not close the login dialog";
    EXPECT_EQ(web_[1].type, 1);
    EXPECT_EQ(web_[1].preset, 0);
    ASSERT_EQ(boxes_.size(), 1u) << "31028 with 0 shows nothing; the error of 31024 shows its box";
    EXPECT_TRUE(Has(boxes_[0].texts, L"当前账号已达到最大的同时登录设备数")) << ov_test::ToUtf8(boxes_[0].texts);
    EXPECT_TRUE(HasEvent(ov_test::ToUtf8(std::wstring(L"service\t") + kTitle) + "\tpc_login\t" + kAccountSite));
    EXPECT_EQ(CountEvents("logout"), 1u);
}

// The stand-in's own reports while the login page is open: a successful
// login (31024) closes the login dialog with 1; a failed one (31028) shows
// its box over it.
TEST_F(CaptionTest, ModuleReportsWhileTheLoginPageIsOpen)
{
    struct Case {
        const char* local;
        INT_PTR loginResult;
        const wchar_t* boxText;  // null: no box
    };
    const Case cases[] = {
        {"Login=user\r\nLoginResult=1\r\n", 1, nullptr},
        {"Login=user\r\nLoginResult=-10005\r\n", 5, L"获取用户信息出现未知错误"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.local);
        NextRun(c.local);
        webEnd = 5;
        onWeb = [this](SOUI::SDlgWke&, size_t) { return boxes_.empty() && !timedOut_; };
        onBox = nullptr;  // ended with 2
        // The login dialog ends on the module's success report, or once the
        // result box has come and gone.
        EXPECT_EQ(Start({Post(kLoginAnotherMessage, 9, 0), [&] { return !web_.empty(); }, Settled(), Quit()}), 0);
        EXPECT_FALSE(timedOut_);
        ASSERT_EQ(web_.size(), 1u);
        EXPECT_EQ(web_[0].result, c.loginResult);
        if (c.boxText) {
            ASSERT_EQ(boxes_.size(), 1u);
            EXPECT_TRUE(Has(boxes_[0].texts, c.boxText)) << ov_test::ToUtf8(boxes_[0].texts);
        } else {
            EXPECT_TRUE(boxes_.empty());
        }
    }
}

// The result boxes per code: texts, buttons, what each button does, the
// logout after every box, and a second code while a box is open dropped.
TEST_F(CaptionTest, LoginResultBoxes)
{
    std::wstring deviceId;
    bool openAfterService = false;
    onBox = [&](SOUI::ModalDialog& d, size_t index) {
        static int asks = 0;
        const int ask = asks++;
        switch (index) {
        case 0:  // -13: customer service keeps the box, then its close button
            if (ask == 0) {
                d.Press(L"btn_no");
                return true;
            }
            openAfterService = IsWindow(d.Info().hwnd) && IsWindowVisible(d.Info().hwnd);
            d.Press(L"btn_close");
            break;
        case 1:  // -10: a second code arrives while it is open, then "重新登录"
            SendMessageW(MainHwnd(), kLoginResultMessage, 0, -1);
            d.Press(L"btn_ok");
            break;
        case 2:  // 500: "取消"
            d.Press(L"btn_no");
            break;
        default:  // 42: the close button
            d.Press(L"btn_close");
            break;
        }
        asks = 0;
        return false;
    };
    // Code 1 first: had it logged out, the -13 box would show no id.
    EXPECT_EQ(
        Start({[&] {
                   deviceId = CAccountModule::Instance()->GetUser()->GetUserId();
                   return true;
               },
               Post(kLoginResultMessage, 0, 1), Post(kLoginResultMessage, 0, -13), Settled(),
               Post(kLoginResultMessage, 0, -10), [&] { return web_.size() == 1; }, Settled(),
               Post(kLoginResultMessage, 0, 500), Settled(), Post(kLoginResultMessage, 0, 42), Settled(), Quit()}),
        0);
    EXPECT_FALSE(timedOut_);
    ASSERT_EQ(boxes_.size(), 4u) << "one box per code; the second code while one is open is dropped";
    EXPECT_FALSE(deviceId.empty());

    EXPECT_TRUE(Has(boxes_[0].texts, L"ID：" + deviceId)) << ov_test::ToUtf8(boxes_[0].texts);
    EXPECT_TRUE(Has(boxes_[0].texts, L"您的账户涉嫌租借账号行为，我们已暂"));
    EXPECT_TRUE(Has(boxes_[0].texts, L"联系客服"));
    EXPECT_TRUE(Has(boxes_[0].texts, L"重新登录"));
    EXPECT_EQ(boxes_[0].result, 8);
    // Its own z-order is not checked: under Wine the box, owned by the
    // topmost mask, stays topmost whatever it is asked.
    EXPECT_TRUE(openAfterService) << "customer service leaves the box open";
    EXPECT_TRUE(HasEvent(ov_test::ToUtf8(std::wstring(L"service\t") + kTitle) + "\tpc_button\t" + kAccountSite));

    EXPECT_TRUE(Has(boxes_[1].texts, L"当前账号已达到最大的同时登录设备数"));
    EXPECT_TRUE(Has(boxes_[1].texts, L"取消"));
    EXPECT_FALSE(Has(boxes_[1].texts, L"ID："));
    EXPECT_EQ(boxes_[1].result, 1);
    EXPECT_TRUE(Has(boxes_[2].texts, L"当前账号已达到最大的同时登录设备数")) << "500 shares the text of -10";
    EXPECT_EQ(boxes_[2].result, 2);
    EXPECT_TRUE(Has(boxes_[3].texts, L"未知的错误，请联系客服"));
    EXPECT_EQ(boxes_[3].result, 8);

    ASSERT_EQ(web_.size(), 1u) << "only \"重新登录\" opens the login dialog";
    EXPECT_EQ(web_[0].type, 1);
    EXPECT_EQ(web_[0].preset, 0);
    EXPECT_EQ(CountEvents("logout"), 4u) << "every box logs out once; the dropped code does not";
}

// The sign button per login: nobody (the network tip, then the program
// ends), a device login (the user centre at once, whatever is pending), a
// user with a pending error (its box, then the login dialog) and without
// one (the user centre). A logout from the user centre shows "登录" at once.
TEST_F(CaptionTest, SignButtonPerLogin)
{
    struct Case {
        const char* local;
        const wchar_t* boxText;  // null: no box
        int firstType;           // the first web dialog's type, 0: none
        INT_PTR centreEnd;
    };
    const Case cases[] = {
        {"Login=nobody\r\n", L"网络异常，请重启软件后重试！", 0, 0},
        {"Login=device\r\nPendingError=-13\r\n", nullptr, 4, -2},
        {"Login=user\r\nPendingError=-13\r\n", L"ID：standin-user", 1, 0},
        {"Login=user\r\n", nullptr, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.local);
        NextRun(c.local);
        webEnd = c.centreEnd;
        onWeb = nullptr;
        onBox = [](SOUI::ModalDialog& d, size_t) {
            d.Press(L"btn_ok");
            return false;
        };
        AreaLook after;
        // Clicked with the mouse, as a user does: the text control fires
        // its command through the kit's own click.
        const int code = Start({[&] { return ov_test::PostMouseClick(Child(L"btn_sign")); }, Settled(),
                                [&] {
                                    after = ReadArea();
                                    return true;
                                },
                                Quit()});
        EXPECT_EQ(code, 0);
        EXPECT_FALSE(timedOut_);
        if (c.boxText) {
            ASSERT_EQ(boxes_.size(), 1u);
            EXPECT_TRUE(Has(boxes_[0].texts, c.boxText)) << ov_test::ToUtf8(boxes_[0].texts);
        } else {
            EXPECT_TRUE(boxes_.empty());
        }
        if (c.firstType) {
            ASSERT_FALSE(web_.empty());
            EXPECT_EQ(web_[0].type, c.firstType);
        } else {
            EXPECT_TRUE(web_.empty());
            EXPECT_TRUE(Main() == nullptr) << "the program ended after the network tip";
        }
        if (c.firstType == 4) {
            // The user centre tells the hot-plug module through the page services.
            bool event2 = false;
            for (const auto& entry : StandinLog(L"KrHotPlug"))
                if (entry.is_object() && entry.value("call", "") == "Notify" && entry.value("code", -1) == 2)
                    event2 = true;
            EXPECT_TRUE(event2);
        }
        if (c.centreEnd == -2) {
            EXPECT_EQ(after.signText, L"登录") << "the logout from the user centre shows at once";
            EXPECT_FALSE(after.headShown);
            EXPECT_EQ(CountEvents("logout"), 1u);
        }
    }
}

// Copy-data records: a script runs in the open login dialog only when its
// address was registered by a sender in this process; a record from
// elsewhere (an address nobody registered) or of another size is ignored.
TEST_F(CaptionTest, CopyDataRunsOnlyRegisteredScripts)
{
    static const wchar_t kForeign[] = L"call foreignScript";
    static const wchar_t kShort[] = L"call shortRecord";
    static const wchar_t kOwn[] = L"call ownScript";
    onWeb = [](SOUI::SDlgWke&, size_t) {
        const auto send = [](const wchar_t* script, DWORD size) {
            CopyDataRecord record;
            record.code = kCopyDataRunCaptionScript;
            record.script = script;
            COPYDATASTRUCT data{0, size, &record};
            return SendMessageW(MainHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
        };
        send(kForeign, sizeof(CopyDataRecord));
        {
            ScopedScriptAddress registered(kShort);
            send(kShort, sizeof(CopyDataRecord) - 8);
        }
        ScopedScriptAddress registered(kOwn);
        send(kOwn, sizeof(CopyDataRecord));
        return false;
    };
    EXPECT_EQ(Start({Post(kLoginAnotherMessage, 9, 0), [&] { return !web_.empty(); }, Settled(), Quit()}), 0);
    std::vector<std::string> scripts;
    for (const auto& entry : StandinLog(L"node"))
        if (entry.is_object() && entry.contains("script")) scripts.push_back(entry["script"]);
    const std::vector<std::string> expected = {"call ownScript"};
    EXPECT_EQ(scripts, expected);
}

// Menu commands: the tutorial opens "jcurl" only when it is a web address,
// else the tutorial setting; command 2 opens customer service on the
// product page although no item carries it.
TEST_F(CaptionTest, TutorialAndCustomerServiceCommands)
{
    const struct {
        const char* jcurl;
        const wchar_t* opened;
    } cases[] = {
        {"https://127.0.0.1:9/jc/tutorial", L"https://127.0.0.1:9/jc/tutorial"},
        {"HTTP://127.0.0.1:9/jc", L"HTTP://127.0.0.1:9/jc"},
        {"file:///C:/Windows/notepad.exe", L"http://127.0.0.1:9/page/tutorial"},
        {"javascript:alert(1)", L"http://127.0.0.1:9/page/tutorial"},
        {"", L"http://127.0.0.1:9/page/tutorial"},
    };
    std::vector<std::wstring> opened;
    const auto command = [&](WORD code) {
        const size_t before = opened_.size();
        SendMessageW(MainHwnd(), WM_COMMAND, MAKEWPARAM(1, code), 0);
        opened.push_back(opened_.size() == before + 1 ? opened_.back()
                                                      : L"(" + std::to_wstring(opened_.size() - before) + L")");
    };
    std::vector<Step> steps;
    for (const auto& c : cases) {
        steps.push_back([&] {
            WriteServerIni(std::string("ConfigLoaded=0\r\njcurl=") + c.jcurl + "\r\n");
            command(0);
            return true;
        });
    }
    steps.push_back([&] {
        command(1);  // not a menu choice: ignored
        SendMessageW(MainHwnd(), WM_COMMAND, MAKEWPARAM(2, 0), 0);
        return true;
    });
    steps.push_back(Quit());
    EXPECT_EQ(Start(steps), 0);
    ASSERT_EQ(opened.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(opened[i], cases[i].opened) << cases[i].jcurl;
    EXPECT_EQ(opened.back(), L"(0)") << "a command with code 1 opens nothing";
    EXPECT_TRUE(HasEvent("service\tOVSysRefitTeluroLy\tpc_menu\thttp://127.0.0.1:9/page/product"));
}

// The QQ login dialog over the login page: each state's size at 100 % and
// at 150 %, a DPI change re-applying the state's size, results after the
// page loaded ignored, "刷新" back to loading, customer service, the close.
TEST_F(CaptionTest, QQLoginStatesAndSizes)
{
    struct Check {
        const char* what;
        int width;
        int height;
        const wchar_t* panel;  // the one panel shown
        bool loaded;
    };
    std::vector<std::string> failures;
    INT_PTR qqEnd = -100;
    // The page handed over no address: the dialog loads nothing, and the
    // page results below are the test's alone.
    onWeb = OpenQQOnce();
    Answer();
    answers_.push_back({kQQ, L"", 0, nullptr, [&](SOUI::ModalDialog& d) {
                            auto* qq = dynamic_cast<SOUI::SDlgQQLogin*>(d.Host());
                            if (!qq) return false;
                            const HWND h = d.Info().hwnd;
                            const auto check = [&](const Check& c) {
                                RECT rc{};
                                GetWindowRect(h, &rc);
                                std::string problem;
                                if (rc.right - rc.left != c.width || rc.bottom - rc.top != c.height)
                                    problem += " size " + std::to_string(rc.right - rc.left) + "x" +
                                        std::to_string(rc.bottom - rc.top);
                                for (const wchar_t* panel : {L"dlg_main", L"wnd_loading", L"wnd_error"}) {
                                    SOUI::SWindow* w = qq->FindChildByName(panel);
                                    const bool shown = w && w->IsVisible(true);
                                    if (shown != (std::wstring(panel) == c.panel))
                                        problem += " " + ov_test::ToUtf8(panel);
                                }
                                if (qq->Loaded() != c.loaded) problem += " loaded flag";
                                if (!problem.empty()) failures.push_back(std::string(c.what) + ":" + problem);
                            };
                            const auto result = [&](int code) { SendMessageW(h, 1158, static_cast<WPARAM>(code), 0); };
                            const auto dpi = [&](int dpiValue) {
                                RECT rc{};
                                GetWindowRect(h, &rc);
                                SendMessageW(h, WM_DPICHANGED, MAKEWPARAM(dpiValue, dpiValue),
                                             reinterpret_cast<LPARAM>(&rc));
                            };
                            check({"loading at 100 %", 154, 154, L"wnd_loading", false});
                            result(-9999);
                            check({"failed at 100 %", 160, 160, L"wnd_error", false});
                            dpi(144);
                            check({"failed, then 150 %", 240, 240, L"wnd_error", false});
                            d.Press(L"btn_fail_cutomer");
                            check({"customer service keeps the error", 240, 240, L"wnd_error", false});
                            d.Press(L"btn_flush");
                            check({"refresh at 150 %", 231, 231, L"wnd_loading", false});
                            result(-9998);
                            check({"timed out at 150 %", 240, 240, L"wnd_error", false});
                            result(0);
                            check({"loaded at 150 %", 690, 840, L"dlg_main", true});
                            result(-9998);
                            result(-9999);
                            result(7);
                            check({"results after loading at 150 %", 690, 840, L"dlg_main", true});
                            dpi(96);
                            check({"loaded, then 100 %", 460, 560, L"dlg_main", true});
                            result(-9999);
                            check({"a failure after loading at 100 %", 460, 560, L"dlg_main", true});
                            SendMessageW(h, WM_CLOSE, 0, 0);
                            return false;
                        }});
    EXPECT_EQ(Run(L"",
                  {Ready(), WaitWelcome(), Post(kLoginAnotherMessage, 9, 0), [&] { return !web_.empty(); }, Settled(),
                   Quit()}),
              0);
    EXPECT_FALSE(timedOut_);
    for (const auto& d : seen_)
        if (d.layout == kQQ) qqEnd = d.result;
    EXPECT_EQ(qqEnd, 8);
    EXPECT_TRUE(failures.empty()) << [&] {
        std::string all;
        for (const auto& f : failures) all += f + "\n";
        return all;
    }();
    EXPECT_TRUE(HasEvent(ov_test::ToUtf8(std::wstring(L"service\t") + kTitle) + "\tpc_button\t" + kAccountSite));
}

}  // namespace

namespace {

// The caption menu pops up at the menu button's lower-left corner on the
// screen, 10 pixels lower at 100 % and 15 at 150 %.
TEST_F(CaptionTest, MenuOpensBelowItsButtonPerScale)
{
    struct Case {
        int scale;
        int offset;
    };
    const Case cases[] = {{100, 10}, {150, 15}};
    struct Seen {
        POINT menu{-1, -1};
        POINT expected{};
        int screenWidth = 0;
        int width = 0;
        int scale = 0;
    };
    std::vector<Seen> seen;
    std::vector<Step> steps;
    for (const Case& c : cases) {
        steps.push_back([&c] {
            // As when the window moves to a monitor of that scale, placed at
            // the screen's corner so that the menu has room on the right.
            RECT at{0, 0, 100, 100};
            const WORD dpi = static_cast<WORD>(96 * c.scale / 100);
            SendMessageW(MainHwnd(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&at));
            return true;
        });
        steps.push_back([&, c] {
            Defer([&seen, c] {
                SOUI::SWindow* button = Child(L"btn_menu");
                if (!button) return;
                const SOUI::CRect rect = button->GetWindowRect();
                POINT corner{rect.left, rect.bottom};
                ClientToScreen(MainHwnd(), &corner);
                seen.push_back({{-1, -1}, {corner.x, corner.y + c.offset}, 0, 0, 0});
                button->FireCommand();
            });
            return true;
        });
        // Inside the menu's own loop: where it is, then closed.
        steps.push_back([&] {
            HWND menu = FindWindowW(L"#32768", nullptr);
            if (!menu || !IsWindowVisible(menu) || seen.empty()) return false;
            RECT rc{};
            GetWindowRect(menu, &rc);
            seen.back().menu = POINT{rc.left, rc.top};
            seen.back().screenWidth = GetSystemMetrics(SM_CXSCREEN);
            seen.back().width = rc.right - rc.left;
            seen.back().scale = Child(L"btn_menu")->GetScale();
            EndMenu();
            return true;
        });
        steps.push_back([] {
            return FindWindowW(L"#32768", nullptr) == nullptr || !IsWindowVisible(FindWindowW(L"#32768", nullptr));
        });
    }
    steps.push_back(Quit());
    EXPECT_EQ(Start(steps), 0);
    EXPECT_FALSE(timedOut_);
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(cases[i].scale);
        EXPECT_EQ(seen[i].scale, cases[i].scale);
        // The window at 150 % is wider than the test's screen: the system
        // keeps the menu on the screen, as it does for a user.
        const LONG x = std::min<LONG>(seen[i].expected.x, seen[i].screenWidth - seen[i].width);
        EXPECT_EQ(seen[i].menu.x, x) << "screen width " << seen[i].screenWidth;
        EXPECT_EQ(seen[i].menu.y, seen[i].expected.y);
    }
}

}  // namespace

namespace {

// A successful login reported while the QQ login is open over the login
// page closes both with 1.
TEST_F(CaptionTest, SuccessfulLoginClosesTheQQAndTheLoginDialog)
{
    WriteLocalIni("Login=user\r\n");
    webEnd = 5;
    onWeb = OpenQQOnce();
    Answer();
    answers_.push_back({kQQ, L"", 0, nullptr, [&](SOUI::ModalDialog& d) {
                            SendMessageW(MainHwnd(), kLoginChangedMessage, 1, 0);
                            d.End(5);  // nothing more once the report has ended it
                            return false;
                        }});
    EXPECT_EQ(Run(L"",
                  {Ready(), WaitWelcome(), Post(kLoginAnotherMessage, 9, 0), [&] { return !web_.empty(); }, Settled(),
                   Quit()}),
              0);
    EXPECT_FALSE(timedOut_);
    const program_test::SeenDialog* qq = LastDialog(kQQ);
    ASSERT_NE(qq, nullptr);
    EXPECT_EQ(qq->result, 1);
    ASSERT_EQ(web_.size(), 1u);
    EXPECT_EQ(web_[0].result, 1);
}

}  // namespace

namespace {

// A login error reported while the login page is open: its box, the
// logout, and the page loaded again in the same dialog (now for nobody)
// instead of a second login dialog, even when "重新登录" is chosen.
TEST_F(CaptionTest, LoginErrorWhileTheLoginPageIsOpenReloadsIt)
{
    std::wstring before, after;
    onWeb = [&](SOUI::SDlgWke& web, size_t index) {
        if (index != 0) return false;
        before = web.GetPageUrl();
        SendMessageW(MainHwnd(), kLoginChangedMessage, 0, -10006);
        after = web.GetPageUrl();
        return false;
    };
    onBox = [](SOUI::ModalDialog& d, size_t) {
        d.Press(L"btn_ok");
        return false;
    };
    EXPECT_EQ(Start({Post(kLoginAnotherMessage, 9, 0), [&] { return !web_.empty(); }, Settled(), Quit()}), 0);
    EXPECT_FALSE(timedOut_);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_TRUE(Has(boxes_[0].texts, L"无法同步用户信息")) << ov_test::ToUtf8(boxes_[0].texts);
    EXPECT_EQ(web_.size(), 1u) << "no second login dialog";
    const std::wstring nobody = L"%22u_id%22%3A%22%22";
    EXPECT_FALSE(Has(before, nobody)) << ov_test::ToUtf8(before);
    EXPECT_TRUE(Has(after, nobody)) << ov_test::ToUtf8(after);
    EXPECT_TRUE(Has(after, L"UserLogin/DoMergeLoginNew")) << ov_test::ToUtf8(after);
    EXPECT_EQ(CountEvents("logout"), 1u);
}

}  // namespace

namespace {

// The QQ login's own browser reports a page that cannot load: the error
// view at its size.
TEST_F(CaptionTest, QQLoginPageThatCannotLoadShowsTheErrorView)
{
    const auto openQQ = OpenQQOnce();
    onWeb = [openQQ](SOUI::SDlgWke& web, size_t index) {
        web.SetQQLoginText(L"http://127.0.0.1:9/qq/refused");  // nothing listens there
        return openQQ(web, index);
    };
    Answer();
    SIZE errorSize{};
    answers_.push_back({kQQ, L"", 0, nullptr, [&](SOUI::ModalDialog& d) {
                            auto* qq = dynamic_cast<SOUI::SDlgQQLogin*>(d.Host());
                            SOUI::SWindow* error = qq ? qq->FindChildByName(L"wnd_error") : nullptr;
                            if (!error || !error->IsVisible(true)) return !timedOut_;
                            RECT rc{};
                            GetWindowRect(d.Info().hwnd, &rc);
                            errorSize = SIZE{rc.right - rc.left, rc.bottom - rc.top};
                            d.End(8);
                            return false;
                        }});
    EXPECT_EQ(Run(L"",
                  {Ready(), WaitWelcome(), Post(kLoginAnotherMessage, 9, 0), [&] { return !web_.empty(); }, Settled(),
                   Quit()}),
              0);
    EXPECT_FALSE(timedOut_);
    EXPECT_EQ(errorSize.cx, 160);
    EXPECT_EQ(errorSize.cy, 160);
}

}  // namespace
