// Every element class the program registers beyond the kit's own, together
// in one modal host: each registered class gets a cell of the sample
// layout, is created from it, laid out, painted, hovered and clicked with
// window messages. Classes registered later join the sample by themselves;
// kCellAttrs gives a class the attributes it needs to show something.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/kit/controls/ControlTestUtil.h"
#include "tests/kit/render/ImageFixtures.h"
#include "tests/uikit/ControlTestSupport.h"
#include "uikit/CustomControlRegistration.h"

namespace {

using namespace SOUI;

struct CellAttrs {
    const wchar_t* element;
    const wchar_t* attrs;
};

// What a class needs in the sample beyond its place; classes not listed
// get only a background colour.
const CellAttrs kCellAttrs[] = {
    {L"part", L"src='LAYOUT:sys_part'"},
    {L"captionex", L"colorBkgnd='#2F80ED' text='标题栏' colorText='#FFFFFF'"},
    {L"gifplayer", L"skin='sys_anim'"},
    {L"starsrating", L"starfore='sys_star' starchoose='sys_star_on' starnums='3' starchoosenums='2' stargap='4'"},
    {L"textloadanimate", L"start='1' changeTime='5' text='加载中'"},
    {L"edit2", L"cueText='请输入' colorBkgnd='#FAFAFA'"},
};

// Classes whose layouts need an outside engine; their own tests cover them.
bool NeedsOutsideEngine(const wchar_t* element)
{
    return SStringW(element).EqualsNoCase(L"wkeWebkit");
}

const wchar_t* AttrsOf(const wchar_t* element)
{
    for (const CellAttrs& c : kCellAttrs)
        if (SStringW(element).EqualsNoCase(c.element)) return c.attrs;
    return L"";
}

constexpr int kCellW = 110, kCellH = 60, kPerRow = 4;

TEST(SystemSample, EveryRegisteredClassOpensPaintsAndTakesTheMouse)
{
    uikit_test::UiEnv env;
    SObjectFactoryMgr& factories = env.app.Context().Factories();
    custom_controls::RegisterCustomControls(factories, 1, custom_controls::kLastRegistration);
    env.LoadSkins(L"<skins><testskin name='sys_star' size='16,16' color='#C0C0C0'/>"
                  L"<testskin name='sys_star_on' size='16,16' color='#F2C94C'/><gif name='sys_anim' "
                  L"src='IMG:sys_anim'/></skins>");
    std::vector<kittest::GifFrame> frames(2);
    frames[0].indices.assign(16, 0), frames[1].indices.assign(16, 1);
    auto gif = kittest::EncodeGif(4, 4, {{255, 0, 0, 255}, {0, 0, 255, 255}}, frames);
    env.res->Add(L"IMG", L"sys_anim", gif.data(), gif.size());
    env.res->AddText(L"LAYOUT", L"sys_part",
                     L"<include><text name='text_in_part' pos='4,4' size='-1,-1' text='部件'/></include>");

    // One cell per registered window class, in start-up order.
    int count = 0;
    const custom_controls::Registration* rows = custom_controls::Registrations(&count);
    std::vector<const custom_controls::Registration*> cells;
    std::wstring body;
    for (int i = 0; i < count; ++i) {
        const auto& r = rows[i];
        if (r.kind != ObjectType::Window || !factories.GetFactory(ObjectType::Window, r.element) ||
            NeedsOutsideEngine(r.element))
            continue;
        const int n = int(cells.size());
        const int x = 10 + (n % kPerRow) * kCellW, y = 10 + (n / kPerRow) * kCellH;
        body += L"<" + std::wstring(r.element) + L" name='cell" + std::to_wstring(n) + L"' pos='" + std::to_wstring(x) +
            L"," + std::to_wstring(y) + L"' size='" + std::to_wstring(kCellW - 10) + L"," +
            std::to_wstring(kCellH - 10) + L"' colorBkgnd='#EEEEEE' " + AttrsOf(r.element) + L"/>";
        cells.push_back(&r);
    }
    ASSERT_GE(cells.size(), 5u);  // part, captionex, gifplayer, starsrating, textloadanimate at least
    const int rowsOfCells = (int(cells.size()) + kPerRow - 1) / kPerRow;
    std::wstring layout = L"<SOUI title='系统控件样例' width='" + std::to_wstring(20 + kPerRow * kCellW) +
        L"' height='" + std::to_wstring(20 + rowsOfCells * kCellH) + L"'><root colorBkgnd='#FFFFFF'>" + body +
        L"</root></SOUI>";
    env.res->AddText(L"LAYOUT", L"sys_sample", layout.c_str());

    kit_test::StepDialog dlg(L"LAYOUT:sys_sample");
    auto run = [&](kit_test::StepDialog& d) {
        for (size_t n = 0; n < cells.size(); ++n) {
            const wchar_t* element = cells[n]->element;
            const std::string what = S_CW2A(element).c_str();
            SWindow* w = d.FindChildByName((L"cell" + std::to_wstring(n)).c_str());
            ASSERT_NE(nullptr, w) << what;
            EXPECT_TRUE(w->IsClass(element)) << what;
            EXPECT_TRUE(w->IsClass(cells[n]->baseName)) << what;
            const CRect rc = w->GetWindowRect();
            EXPECT_EQ(CSize(kCellW - 10, kCellH - 10), rc.Size()) << what;
            // Hover reaches the cell (or a child of it).
            const CPoint c = rc.CenterPoint();
            d.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(c.x, c.y));
            SWindow* hover = SWindowMgr::GetWindow(d.GetHover());
            EXPECT_TRUE(hover == w || (hover && hover->IsDescendantOf(w))) << what;
            // A click, except on captions: a press there starts the system's
            // move loop of the host window.
            if (!w->IsClass(L"caption")) {
                d.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, c.y));
                d.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(c.x, c.y));
            }
            EXPECT_FALSE(d.HasResult()) << what;
        }
        d.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
        IRenderTarget* rt = d.RenderNow();
        ASSERT_NE(nullptr, rt);
        // Every cell paints something of its own over the white root.
        for (size_t n = 0; n < cells.size(); ++n) {
            const CRect rc = d.FindChildByName((L"cell" + std::to_wstring(n)).c_str())->GetWindowRect();
            EXPECT_NE(0xFFFFFFu, uikit_test::PixelAt(rt, rc.left + 2, rc.top + 2)) << S_CW2A(cells[n]->element).c_str();
        }
        // The part brought in its layout; the stars show the chosen colour.
        EXPECT_NE(nullptr, d.FindChildByName(L"text_in_part"));
        EXPECT_FALSE(uikit_test::RecordingSkin::DrawsOf(L"sys_star_on").empty());
    };
    dlg.steps = {run, [](kit_test::StepDialog& d) { d.EndDialog(IDOK); }};
    EXPECT_EQ(IDOK, dlg.DoModal(nullptr));
}

}  // namespace
