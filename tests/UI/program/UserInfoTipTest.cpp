// The user-info tip over the running main window: placed under the head
// image, following the main window as it moves, hides and comes back, the
// profile page, "近期不再提醒", and the close for the rest of the process.
#include "tests/UI/program/ProgramFixture.h"

#include "UI/modules/AccountModule.h"
#include "UI/dialogs/DlgUserInfoCompletionTip.h"
#include "UI/main/MainDlg.h"
#include "UI/main/PartCaption.h"
#include "kit/controls/SImageButton.h"
#include "kit/core/SWindow.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

constexpr wchar_t kWelcome[] = L"LAYOUT:XML_DLG_WELCOME";

CMainDlg* Main()
{
    return CMainDlg::Existing();
}

RECT WindowRect(HWND hwnd)
{
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    return rc;
}

HWND TipHwnd()
{
    SDlgUserInfoCompletionTip* tip = SDlgUserInfoCompletionTip::Current();
    return tip ? tip->m_hWnd : nullptr;
}

class UserInfoTipTest : public program_test::ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        SDlgUserInfoCompletionTip::ResetForTests();
        WriteServerIni("ConfigLoaded=0\r\n");
        env_.services.accountSite = "http://127.0.0.1:9/acct/";
        answers_ = {{kWelcome, L"btn_confirm"}};
    }
    void TearDown() override
    {
        SDlgUserInfoCompletionTip::ResetForTests();
        ProgramFixture::TearDown();
    }

    Step Ready()
    {
        return [this] {
            return Main() && IsWindowVisible(Main()->m_hWnd) && Main()->EngineReady() && SawDialog(kWelcome);
        };
    }

    // Where the tip should be for the main window's place now: centred under
    // the head image.
    static POINT Expected()
    {
        const RECT main = WindowRect(Main()->m_hWnd);
        const SOUI::CRect head = Main()->FindChildByName(L"img_head")->GetWindowRect();
        const RECT tip = WindowRect(TipHwnd());
        return POINT{main.left + (head.left + head.right) / 2 - (tip.right - tip.left) / 2, main.top + head.bottom};
    }

    std::string LocalIni() const
    {
        std::ifstream in(std::filesystem::path(data_.Join(L"vip_local.ini")), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // The settings file is UTF-16 when Windows made it; compare its ASCII.
        std::string ascii;
        for (char c : text.str())
            if (c != '\0') ascii += c;
        return ascii;
    }
};

struct Seen {
    bool visible = false;
    bool topmost = false;
    POINT at{};
    POINT expected{};
    SIZE size{};
};

Seen Look()
{
    Seen seen;
    const HWND tip = TipHwnd();
    if (!tip) return seen;
    seen.visible = IsWindowVisible(tip) != FALSE;
    seen.topmost = (GetWindowLongW(tip, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    const RECT rc = WindowRect(tip);
    seen.at = POINT{rc.left, rc.top};
    seen.size = SIZE{rc.right - rc.left, rc.bottom - rc.top};
    return seen;
}

// Shown under the head image, it follows the main window: moved, minimised
// (hidden), restored (back at the same place), hidden and shown; it closes
// with the main window.
TEST_F(UserInfoTipTest, FollowsTheMainWindow)
{
    struct Phase {
        const char* what;
        std::function<void()> act;
        bool visible;
    };
    const std::vector<Phase> phases = {
        {"shown", [] { Main()->Caption()->ShowUserInfoTip(); }, true},
        {"moved", [] { SetWindowPos(Main()->m_hWnd, nullptr, 60, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER); }, true},
        {"minimised", [] { ShowWindow(Main()->m_hWnd, SW_MINIMIZE); }, false},
        {"restored", [] { ShowWindow(Main()->m_hWnd, SW_RESTORE); }, true},
        {"hidden", [] { ShowWindow(Main()->m_hWnd, SW_HIDE); }, false},
        {"shown again", [] { ShowWindow(Main()->m_hWnd, SW_SHOWNA); }, true},
        {"moved again", [] { SetWindowPos(Main()->m_hWnd, nullptr, 130, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER); }, true},
    };
    std::vector<Seen> seen;
    std::vector<Step> steps = {Ready()};
    for (const Phase& phase : phases) {
        steps.push_back([&phase] {
            phase.act();
            return true;
        });
        steps.push_back([&seen] {
            Seen s = Look();
            if (TipHwnd() && s.visible) s.expected = Expected();
            seen.push_back(s);
            return true;
        });
    }
    bool tipWhileRunning = false;
    steps.push_back([&] {
        tipWhileRunning = TipHwnd() != nullptr;
        PostMessageW(Main()->m_hWnd, WM_CLOSE, 0, 0);
        return true;
    });
    EXPECT_EQ(Run(L"", steps), 0);
    EXPECT_FALSE(timedOut_);
    ASSERT_EQ(seen.size(), phases.size());
    for (size_t i = 0; i < phases.size(); ++i) {
        SCOPED_TRACE(phases[i].what);
        EXPECT_EQ(seen[i].visible, phases[i].visible);
        if (!phases[i].visible) continue;
        EXPECT_TRUE(seen[i].topmost);
        EXPECT_EQ(seen[i].at.x, seen[i].expected.x);
        EXPECT_EQ(seen[i].at.y, seen[i].expected.y);
        EXPECT_EQ(seen[i].size.cx, 282);
        EXPECT_EQ(seen[i].size.cy, 128);
    }
    EXPECT_TRUE(tipWhileRunning);
    EXPECT_EQ(SDlgUserInfoCompletionTip::Current(), nullptr) << "the tip went with the main window";
    EXPECT_FALSE(SDlgUserInfoCompletionTip::ClosedByUser());
    // The caption's follow-up of showing it.
    bool event3 = false;
    for (const auto& entry : StandinLog(L"KrHotPlug"))
        if (entry.is_object() && entry.value("call", "") == "Notify" && entry.value("code", -1) == 3) event3 = true;
    EXPECT_TRUE(event3);
    EXPECT_NE(LocalIni().find("DoNotShowUserInfoCompletionTipRecently=0"), std::string::npos);
}

// "去完善信息" opens the profile page for a signed-in user (a device login
// too) and keeps the tip; nobody signed in opens nothing; the check box
// writes 1 and then 0; the close button writes the time, destroys the tip
// and keeps it away for the rest of the process.
TEST_F(UserInfoTipTest, ProfilePageCheckBoxAndClose)
{
    std::vector<std::wstring> openedAfterFirst, openedAfterLogout;
    std::string afterTick, afterClear, afterClose;
    bool stillThere = false, secondShown = true;
    long long before = 0;
    const auto tipChild = [](int id) {
        SDlgUserInfoCompletionTip* tip = SDlgUserInfoCompletionTip::Current();
        return tip ? tip->FindChildByID(id) : nullptr;
    };
    const int code =
        Run(L"",
            {Ready(),
             [] {
                 Main()->Caption()->ShowUserInfoTip();
                 return TipHwnd() != nullptr;
             },
             [&] {
                 if (SOUI::SWindow* ok = tipChild(IDOK)) ok->FireCommand();
                 openedAfterFirst = opened_;
                 stillThere = TipHwnd() != nullptr && IsWindowVisible(TipHwnd());
                 CAccountModule::Instance()->GetUser()->Logout();
                 if (SOUI::SWindow* ok = tipChild(IDOK)) ok->FireCommand();
                 openedAfterLogout = opened_;
                 return true;
             },
             [&] {
                 auto* box = SDlgUserInfoCompletionTip::Current()->FindChildByName2<SOUI::SCheckBox>(L"chk_donottip");
                 if (!box) return true;
                 box->OnClick();
                 afterTick = LocalIni();
                 box->OnClick();
                 afterClear = LocalIni();
                 return true;
             },
             [&] {
                 before = static_cast<long long>(std::time(nullptr));
                 if (SOUI::SWindow* close = tipChild(IDCLOSE)) close->FireCommand();
                 afterClose = LocalIni();
                 Main()->Caption()->ShowUserInfoTip();
                 secondShown = TipHwnd() != nullptr;
                 PostQuitMessage(0);
                 return true;
             }});
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(timedOut_);
    ASSERT_EQ(openedAfterFirst.size(), 1u);
    EXPECT_EQ(openedAfterFirst[0], L"http://127.0.0.1:9/acct/user#edit");
    EXPECT_TRUE(stillThere) << "the tip stays open after opening the page";
    EXPECT_EQ(openedAfterLogout.size(), 1u) << "nobody signed in: no page";
    EXPECT_NE(afterTick.find("DoNotShowTransferTipRecently=1"), std::string::npos) << afterTick;
    EXPECT_NE(afterClear.find("DoNotShowTransferTipRecently=0"), std::string::npos) << afterClear;
    const size_t stamp = afterClose.find("LastShowTransferTipTimeStamp=");
    ASSERT_NE(stamp, std::string::npos) << afterClose;
    const long long written = std::atoll(afterClose.c_str() + stamp + 29);
    EXPECT_GE(written, before);
    EXPECT_LE(written, before + 60);
    EXPECT_TRUE(SDlgUserInfoCompletionTip::ClosedByUser());
    EXPECT_FALSE(secondShown) << "closed once, the tip stays away in this process";
}

// The caption offers the tip to no login today: the rule for when it
// should appear is not settled, and the kinds it names never all match.
TEST(UserInfoTipRule, NoLoginKindQualifies)
{
    for (const wchar_t* kind : {L"", L"1", L"2", L"4", L"8", L"142"}) EXPECT_FALSE(UserInfoTipQualifies(kind));
}

}  // namespace
