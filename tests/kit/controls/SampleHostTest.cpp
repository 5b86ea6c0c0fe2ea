// The sample window in a real host, driven with window messages: clicks,
// hover, keys, host timers and a nested modal dialog, then its pixels.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/kit/controls/ControlFixture.h"
#include "kit/core/SUrlOpener.h"
#include "tests/kit/controls/SampleUi.h"
#include "kit/controls/SGifPlayer.h"
#include "kit/controls/SLink.h"
#include "kit/controls/SProgress.h"
#include "kit/controls/SScrollView.h"
#include "kit/controls/SHeaderCtrl.h"
#include "kit/controls/SListBox.h"
#include "kit/controls/STabCtrl.h"
#include "kit/controls/STileView.h"
#include "kit/core/SEvents.h"
#include "kit/host/SApplication.h"

namespace {

using namespace SOUI;
using kit_test::SampleDialog;

uint32_t Opaque(uint32_t rgb)
{
    return 0xFF000000u | rgb;
}

class SampleHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* mem = new SResProviderMem;
        app.AddResProvider(mem, nullptr);
        kit_test::InstallSampleResources(app.Context(), mem);
        mem->Release();
        saved = SetUrlOpener([this](HWND, const std::wstring& url) {
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override { SetUrlOpener(saved); }

    static uint32_t Px(SampleDialog& d, POINT p)
    {
        IRenderTarget* rt = d.RenderNow();
        return rt ? kit_test::PixelAt(rt, p.x, p.y) : 0;
    }
    static int Count(const SampleDialog& d, int id, const wchar_t* name)
    {
        int n = 0;
        for (auto& e : d.events) n += e.first == id && e.second == name;
        return n;
    }

    SAutoRefPtr<IRenderFactory> rf = kit_test::NewRenderFactory();
    SApplication app{rf, ::GetModuleHandleW(nullptr), L"MainClsOVSysRefit"};
    std::vector<std::wstring> opened;
    UrlOpener saved;
};

TEST_F(SampleHost, ClicksHoverKeysTimersAndANestedDialog)
{
    SampleDialog dlg;
    bool ownerDisabledInChild = false;
    std::wstring childTitle;
    dlg.driveChild = [&](SHostDialog& child) {
        ownerDisabledInChild = !::IsWindowEnabled(dlg.m_hWnd);
        wchar_t title[64] = {};
        ::GetWindowTextW(child.m_hWnd, title, 64);
        childTitle = title;
        // Enter presses the child's accelerated "确定" (id 1).
        child.SendMessage(WM_KEYDOWN, VK_RETURN, 1);
    };
    dlg.steps = {
        // The timer fills the progress bar in four ticks.
        [](SampleDialog& d) { return d.FindChildByName2<SProgress>(L"pg_download")->GetValue() == 100; },
        [&](SampleDialog& d) {
            EXPECT_EQ(4, d.progressTicks);
            EXPECT_EQ(Opaque(kit_test::kProgressFullRgb), Px(d, POINT{300, 127}));
            // "btn_ok" is disabled: its click does nothing until the box is ticked.
            POINT ok = d.CenterOf(L"btn_ok");
            EXPECT_EQ(Opaque(kit_test::kButtonOffRgb), Px(d, ok));
            d.Click(ok.x, ok.y);
            EXPECT_FALSE(d.HasResult());
            POINT chk = d.CenterOf(L"chk_protocol");
            d.Click(chk.x, chk.y);
            EXPECT_TRUE(d.FindChildByName(L"chk_protocol")->IsChecked());
            EXPECT_FALSE(d.FindChildByName(L"btn_ok")->IsDisabled());
            // Hover: the button under the pointer shows its hover look, and
            // loses it when the pointer moves on.
            POINT next = d.CenterOf(L"btn_next");
            d.MoveTo(next.x, next.y);
            EXPECT_EQ(d.FindChildByName(L"btn_next")->GetSwnd(), d.GetHover());
            EXPECT_EQ(Opaque(kit_test::kButtonHoverRgb), Px(d, POINT{next.x - 40, next.y}));
            POINT link = d.CenterOf(L"link_help");
            d.MoveTo(link.x, link.y);
            EXPECT_EQ(Opaque(kit_test::kButtonRgb), Px(d, POINT{next.x - 40, next.y}));
            EXPECT_TRUE(d.FindChildByName(L"link_help")->GetState() & WndState_Hover);
            // The link opens its address (nobody handles its command here).
            d.Click(link.x, link.y);
            // The next-page button switches the tab page.
            d.Click(next.x, next.y);
            auto* tab = d.FindChildByName2<STabCtrl>(L"tab_main");
            EXPECT_EQ(1, tab->GetCurSel());
            EXPECT_FALSE(d.FindChildByName(L"page_online")->IsVisible());
            EXPECT_TRUE(d.FindChildByName(L"page_udisk")->IsVisible());
            // A nested modal dialog, ended from its own loop by a key.
            POINT modal = d.CenterOf(L"btn_modal");
            d.Click(modal.x, modal.y);
            return true;
        },
        [](SampleDialog& d) {
            EXPECT_EQ(1, d.childResult);
            EXPECT_EQ(L"对话框返回 1", std::wstring(d.FindChildByName(L"text_status")->GetWindowText().c_str()));
            EXPECT_TRUE(::IsWindowEnabled(d.m_hWnd));
            // Esc presses the caption's close button (id 2).
            d.Key(VK_ESCAPE);
            return true;
        },
    };
    EXPECT_EQ(2, dlg.DoModal(nullptr));
    EXPECT_TRUE(ownerDisabledInChild);
    EXPECT_EQ(L"确认", childTitle);
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ(L"https://127.0.0.1:9/help", opened[0]);
    EXPECT_EQ(1, Count(dlg, EVT_CMD, L"btn_next"));
    EXPECT_EQ(1, Count(dlg, EVT_CMD, L"link_help"));
    EXPECT_EQ(0, Count(dlg, EVT_CMD, L"btn_ok"));
    EXPECT_GE(Count(dlg, EVT_STATECHANGED, L"chk_protocol"), 1);
}

TEST_F(SampleHost, EveryControlIsLaidOutAndDrawn)
{
    SampleDialog dlg(false);
    dlg.steps = {[](SampleDialog& d) {
        IRenderTarget* rt = d.RenderNow();
        if (!rt) {
            ADD_FAILURE() << "no render target";
            d.EndDialog(9);
            return true;
        }
        IBitmap* b = rt->GetCurrentBitmap();
        auto px = [&](int x, int y) { return kit_test::PixelAt(rt, x, y); };
        auto ink = [&](const wchar_t* name, uint32_t background) {
            CRect rc = d.FindChildByName(name)->GetWindowRect();
            int n = 0;
            for (int y = rc.top; y < rc.bottom; ++y)
                for (int x = rc.left; x < rc.right; ++x) n += px(x, y) != background;
            return n;
        };
        EXPECT_EQ(CSize(480, 530), CSize(b->Width(), b->Height()));
        EXPECT_EQ(Opaque(kit_test::kCaptionRgb), px(200, 2));
        EXPECT_EQ(Opaque(0x27AE60), px(16, 16));  // icon in the caption
        EXPECT_EQ(CSize(16, 16), d.FindChildByName(L"icon_logo")->GetWindowRect().Size());
        EXPECT_EQ(Opaque(0x27AE60), px(430, 74));                          // the icon stretched to 32
        EXPECT_EQ(Opaque(kit_test::kCellRgb[0]), px(320, 64));             // skin state 0
        EXPECT_EQ(Opaque(kit_test::kCellRgb[2]), px(370, 64));             // bitmap set by code
        EXPECT_EQ(Opaque(kit_test::kProgressEmptyRgb), px(100, 127));      // value 0
        EXPECT_EQ(Opaque(kit_test::kButtonOffRgb), px(180, 150));          // disabled button
        EXPECT_GT(ink(L"text_title", Opaque(kit_test::kCaptionRgb)), 50);  // Chinese text drawn
        EXPECT_GT(ink(L"text_body", 0xFFFFFFFFu), 200);
        EXPECT_GT(ink(L"link_help", 0xFFFFFFFFu), 30);
        EXPECT_GT(ink(L"text_page0", Opaque(0xF2F2F2)), 30);
        EXPECT_EQ(Opaque(kit_test::kCellRgb[1]), px(12 + 25, 190 + 55));  // image on the first page
        EXPECT_GT(ink(L"sv_list", Opaque(0xFFF8E1)), 300);                // rows of the scroll view
        EXPECT_GT(ink(L"edit_info", Opaque(0xF7F7F7)), 40);               // read-only edit text
        EXPECT_GT(ink(L"edit_name", Opaque(0xFAFAFA)), 20);               // cue text
        EXPECT_GT(ink(L"re_note", 0xFFFFFFFFu), 300);                     // rich edit lines
        EXPECT_GT(ink(L"lb_systems", 0xFFFFFFFFu), 100);                  // list entries
        EXPECT_GT(ink(L"hdr_tools", Opaque(0xE8E8E8)), 40);               // column titles
        EXPECT_EQ(Opaque(kit_test::kButtonRgb), px(174 + 6, 424 + 6));    // first tile
        EXPECT_NE(nullptr, d.FindChildByName(L"tile_text"));
        // The rows overflow the view: the vertical bar takes the right edge.
        auto* sv = d.FindChildByName2<SScrollView>(L"sv_list");
        EXPECT_TRUE(sv->HasScrollBar(TRUE));
        EXPECT_EQ(CSize(sv->GetViewSize().cx, 8 * 24), sv->GetViewSize());
        d.EndDialog(7);
        return true;
    }};
    EXPECT_EQ(7, dlg.DoModal(nullptr));
}

TEST_F(SampleHost, WheelScrollsTheViewTypingFillsTheEditAndTheAnimationPlays)
{
    SampleDialog dlg(false);
    std::wstring editClass;
    dlg.steps = {
        // The player starts with its first paint and steps on its own timer.
        [](SampleDialog& d) {
            d.RenderNow();
            auto* gif = d.FindChildByName2<SGifPlayer>(L"gif_loading");
            return gif->GetCurrentFrame() != 0 || gif->GetCompletedPasses() > 0;
        },
        [&](SampleDialog& d) {
            auto* sv = d.FindChildByName2<SScrollView>(L"sv_list");
            EXPECT_EQ(0, sv->GetViewOrigin().y);
            const CRect row0 = d.FindChildByName(L"text_row0")->GetWindowRect();
            POINT at = d.CenterOf(L"sv_list");
            d.MoveTo(at.x, at.y);
            POINT screen = at;
            ::ClientToScreen(d.m_hWnd, &screen);
            d.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-WHEEL_DELTA)), MAKELPARAM(screen.x, screen.y));
            EXPECT_GT(sv->GetViewOrigin().y, 0);
            EXPECT_LT(d.FindChildByName(L"text_row0")->GetWindowRect().top, row0.top);
            // A click gives the editable edit the keyboard: typed characters
            // become its text.
            POINT edit = d.CenterOf(L"edit_name");
            d.Click(edit.x, edit.y);
            HWND native = ::GetFocus();
            wchar_t cls[32] = {};
            ::GetClassNameW(native, cls, 32);
            editClass = cls;
            for (wchar_t ch : std::wstring(L"C盘")) ::SendMessageW(native, WM_CHAR, ch, 1);
            return true;
        },
        [](SampleDialog& d) {
            EXPECT_EQ(L"C盘", std::wstring(d.FindChildByName(L"edit_name")->GetWindowText().c_str()));
            // A press on the list's second entry selects it (event 12001); a
            // click on a column title fires the header's click (18000).
            auto* lb = d.FindChildByName2<SListBox>(L"lb_systems");
            const CRect lbRc = lb->GetClientRect();
            d.Click(lbRc.left + 20, lbRc.top + 24 + 12);
            EXPECT_EQ(1, lb->GetCurSel());
            const CRect hdr = d.FindChildByName(L"hdr_tools")->GetWindowRect();
            d.Click(hdr.left + 150, hdr.top + 12);
            // The tile view shows the tools that fit and builds more when
            // scrolled.
            auto* tv = d.FindChildByName2<STileView>(L"tv_tools");
            EXPECT_NE(nullptr, tv->FindChildByName(L"tile_text"));
            return true;
        },
        [](SampleDialog& d) {
            int lbEvents = 0, headerClicks = 0;
            for (auto& e : d.events) {
                lbEvents += e.first == EVT_LB_SELCHANGED && e.second == L"lb_systems";
                headerClicks += e.first == EVT_HEADER_CLICK && e.second == L"hdr_tools";
            }
            EXPECT_EQ(1, lbEvents);
            EXPECT_EQ(1, headerClicks);
            d.EndDialog(IDOK);
            return true;
        },
    };
    EXPECT_EQ(IDOK, dlg.DoModal(nullptr));
    EXPECT_TRUE(editClass == L"Edit" || editClass == L"EDIT") << std::string(editClass.begin(), editClass.end());
}

}  // namespace
