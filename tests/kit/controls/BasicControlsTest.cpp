// The basic controls drawn headless: static text, link, image, icon and
// progress bar, laid out in a window tree, rendered into a target and
// probed.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/kit/controls/ControlFixture.h"
#include "kit/core/SUrlOpener.h"
#include "kit/controls/SIconWnd.h"
#include "kit/controls/SImageWnd.h"
#include "kit/controls/SLink.h"
#include "kit/controls/SProgress.h"
#include "kit/controls/SStatic.h"
#include "kit/core/SEvents.h"
#include "base/Handles.h"

namespace {

using namespace SOUI;
using kit_test::ControlTest;

// Text for failure messages.
std::string U8(const wchar_t* w)
{
    // The returned string is built before the temporary converter dies, so the caller owns its
    // characters.
    return S_CW2A(w).c_str();
}

// Colours as Px returns them, 0xAARRGGBB with full alpha. The bitmap and icon helpers below take
// 0xRRGGBB without the alpha byte.
constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;

// Fixture with a small set of resources that the layouts name: a strip of three coloured cells, a
// green icon, a three-state skin made from the strip, and two plain colour skins for the progress
// bar's background and filled part.
class Controls : public ControlTest {
protected:
    // The base class sets up first, because the lines after it already use its mem and ctx.
    void SetUp() override
    {
        ControlTest::SetUp();
        // Three 10 x 10 cells, so that the colour drawn tells which state of sk3 was used: 0 is
        // red, 1 green, 2 blue. One cell is also the skin's natural size, 10 x 10.
        auto cells = kit_test::CellsBmp(10, 10, {0xFF0000, 0x00FF00, 0x0000FF});
        mem->Add(L"IMG", L"cells", cells.data(), cells.size());
        auto ico = kit_test::SolidIco(16, 16, 0x00FF00);
        mem->Add(L"ICON", L"logo", ico.data(), ico.size());
        SXmlDoc skins;
        // The src 'IMG:cells' repeats the type and the name under which the strip was added above;
        // the two must stay in step.
        ASSERT_TRUE(skins.LoadText(L"<skin><imglist name='sk3' src='IMG:cells' states='3'/>"
                                   L"<colorrect name='pg_empty' normal='#808080'/>"
                                   L"<colorrect name='pg_full' normal='#00FF00'/></skin>"));
        // One for each skin in the text above. Adding a skin there means raising this number.
        ASSERT_EQ(3, ctx->LoadSkins(skins.FirstChild()));
    }

    // A red w x h bitmap.
    SAutoRefPtr<IBitmap> RedBitmap(int w, int h)
    {
        // The width is widened before the multiplication, so the product is computed as size_t and
        // not as int.
        std::vector<uint32_t> px(size_t(w) * h, kRed);
        SAutoRefPtr<IBitmap> bmp;
        // EXPECT and not ASSERT: a fatal assertion returns from its function without a value,
        // which does not compile in one that returns a bitmap.
        EXPECT_EQ(S_OK, ctx->GetRenderFactory()->CreateBitmapFromPixels(&bmp, w, h, px.data()));
        return bmp;
    }

    // Sends press and release straight to the window, past the root's hit test. A disabled window
    // therefore gets the messages too and has to ignore them itself, which the link tests rely on.
    static void Click(SWindow* w)
    {
        const CPoint c = w->GetWindowRect().CenterPoint();
        w->SSendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, c.y));
        w->SSendMessage(WM_LBUTTONUP, 0, MAKELPARAM(c.x, c.y));
    }
};

TEST_F(Controls, ElementNamesCreateTheirClassesWithTheirBases)
{
    // The second member lists every class name the object must answer to, its own first and then
    // its bases. "IMG" is in capitals to show that the element's case does not matter.
    struct Case {
        const wchar_t* element;
        std::vector<const wchar_t*> is;
    } cases[] = {
        {L"text", {L"text", L"window"}}, {L"link", {L"link", L"text", L"window"}}, {L"IMG", {L"img", L"window"}},
        {L"icon", {L"icon", L"window"}}, {L"progress", {L"progress", L"window"}},
    };
    for (const Case& c : cases) {
        SObject* o = ctx->Factories().CreateObject(ObjectType::Window, c.element);
        ASSERT_NE(nullptr, o) << static_cast<const void*>(c.element);
        for (const wchar_t* cls : c.is) EXPECT_TRUE(o->IsClass(cls)) << U8(c.element) << " is " << U8(cls);
        // A name that none of them has, so an IsClass that agreed to everything would fail here.
        EXPECT_FALSE(o->IsClass(L"imgbtn"));
        // The object never joined a window tree, so the test has to delete it.
        delete o;
    }
}

TEST_F(Controls, AttributeValuesAreTakenOrRefused)
{
    auto root = Build(L"<img name='img'/><progress name='pg'/>", 100, 100);
    auto* img = Find<SImageWnd>(root.get(), L"img");
    auto* pg = Find<SProgress>(root.get(), L"pg");
    // The cases run in order on the same two windows, and each starts from what the one before
    // left. For the bar: 150 is cut to the maximum 100, a maximum of 0 is refused and leaves 100,
    // a maximum of 40 pulls the value down to 40, and -5 is raised to 0. Moving a case changes
    // what the later ones must expect.
    struct Case {
        SWindow* target;
        const wchar_t* name;
        const wchar_t* value;
        HRESULT hr;
        std::function<bool()> check;
    } cases[] = {
        {img, L"filter", L"High", S_FALSE, [&] { return img->GetFilter() == kFilterHigh; }},
        {img, L"filter", L"ultra", E_INVALIDARG, [&] { return img->GetFilter() == kFilterHigh; }},
        {img, L"tile", L"2", S_FALSE, [&] { return img->GetTile() == 2; }},
        {img, L"tile", L"3", E_INVALIDARG, [&] { return img->GetTile() == 2; }},
        {img, L"keepAspect", L"FALSE", S_FALSE, [&] { return !img->IsKeepAspect(); }},
        {img, L"keepaspect", L"1", S_FALSE, [&] { return img->IsKeepAspect(); }},
        {img, L"iconIndex", L"2", S_FALSE, [&] { return img->GetIconIndex() == 2; }},
        {pg, L"value", L"150", S_FALSE, [&] { return pg->GetValue() == 100; }},
        {pg, L"max", L"0", E_INVALIDARG,
         [&] {
             int lo, hi;
             pg->GetRange(&lo, &hi);
             return hi == 100;
         }},
        {pg, L"max", L"40", S_FALSE, [&] { return pg->GetValue() == 40; }},
        {pg, L"value", L"-5", S_FALSE, [&] { return pg->GetValue() == 0; }},
    };
    for (const Case& c : cases) {
        // An accepted value answers S_FALSE even when it had to be clamped. E_INVALIDARG means
        // refused, and the check then finds the earlier setting still in place.
        EXPECT_EQ(c.hr, c.target->SetAttribute(c.name, c.value)) << U8(c.name) << "=" << U8(c.value);
        EXPECT_TRUE(c.check()) << U8(c.name) << "=" << U8(c.value);
    }
}

// A size of -1 takes the content's size. The order of choice is the bitmap set from code, then the
// skin, then nothing, which gives 0 x 0.
TEST_F(Controls, ImageDesiredSizeIsTheBitmapElseTheSkinElseNothing)
{
    auto root =
        Build(L"<img name='a' pos='0,0' size='-1,-1' skin='sk3'/><img name='b' pos='0,50' size='-1,-1'/>", 200, 200);
    auto* a = Find<SImageWnd>(root.get(), L"a");
    EXPECT_EQ(CSize(10, 10), a->GetWindowRect().Size());
    EXPECT_EQ(CSize(0, 0), Find<SImageWnd>(root.get(), L"b")->GetWindowRect().Size());
    a->SetImage(RedBitmap(24, 12));
    root->UpdateLayout();
    EXPECT_EQ(CSize(24, 12), a->GetWindowRect().Size());
    // Taking the bitmap away brings the skin's size back: 10 x 10, then 24 x 12 with the bitmap,
    // then 10 x 10 again.
    a->SetImage(nullptr);
    root->UpdateLayout();
    EXPECT_EQ(CSize(10, 10), a->GetWindowRect().Size());
}

// The state drawn comes from iconIndex alone. Were the hover state used to pick the cell, the blue
// of index 2 would change after WM_MOUSEHOVER.
TEST_F(Controls, ImageSkinIsDrawnInTheIconIndexStateWhateverTheMouseDoes)
{
    auto root = Build(L"<img name='a' pos='0,0' size='20,20' skin='sk3' iconIndex='2'/>"
                      L"<img name='bk' pos='30,0' size='20,20' colorBkgnd='#FFFF00'/>",
                      60, 20);
    auto* a = Find<SImageWnd>(root.get(), L"a");
    EXPECT_EQ(kBlue, Px(Render(root.get()), 10, 10));
    a->SSendMessage(WM_MOUSEHOVER);
    EXPECT_EQ(kBlue, Px(Render(root.get()), 10, 10));
    a->SetAttribute(L"iconIndex", L"1");
    EXPECT_EQ(kGreen, Px(Render(root.get()), 10, 10));
    // Only the background colour under an image window with nothing to show.
    EXPECT_EQ(0xFFFFFF00u, Px(Render(root.get()), 40, 10));
}

TEST_F(Controls, SetBitmapFollowsTileAndKeepAspect)
{
    // A 20 x 10 red bitmap in a 40 x 40 window.
    struct Probe {
        int x, y;
        bool red;
    };
    // tile 0 stretches to the whole window, so opposite corners are red. With keepAspect the scale
    // is the smaller of 40/20 and 40/10, that is 2: the picture is 40 x 20 and fills rows 10 to
    // 29, so row 5 and row 35 stay empty. tile 1 draws it once at its own size in the top left
    // corner, with (19,9) its last pixel. tile 2 repeats it, two across and four down, until the
    // window is full.
    struct Case {
        const wchar_t* attrs;
        std::vector<Probe> probes;
    } cases[] = {
        {L"tile='0'", {{0, 0, true}, {39, 39, true}}},
        {L"tile='0' keepAspect='1'", {{20, 5, false}, {20, 11, true}, {20, 28, true}, {20, 35, false}}},
        {L"tile='1'", {{5, 5, true}, {19, 9, true}, {25, 5, false}, {5, 15, false}}},
        {L"tile='2'", {{30, 30, true}, {39, 15, true}, {0, 39, true}}},
    };
    for (const Case& c : cases) {
        std::wstring xml = L"<img name='a' pos='0,0' size='40,40' " + std::wstring(c.attrs) + L"/>";
        auto root = Build(xml.c_str(), 40, 40);
        // The bitmap is set after the layout's attributes were read, so these must also hold for a
        // picture that comes later.
        Find<SImageWnd>(root.get(), L"a")->SetImage(RedBitmap(20, 10));
        auto rt = Render(root.get());
        for (const Probe& p : c.probes)
            EXPECT_EQ(p.red, Px(rt, p.x, p.y) == kRed) << U8(c.attrs) << " at " << p.x << "," << p.y;
    }
    // keepAspect also fits a skin: the 10 x 10 skin in a 40 x 20 window is
    // drawn 20 x 20 in the middle.
    auto root = Build(L"<img name='a' pos='0,0' size='40,20' skin='sk3' keepAspect='1'/>", 40, 20);
    // The scale is the smaller of 40/10 and 20/10, so the skin covers columns 10 to 29. The probes
    // lie left of it, inside it and right of it; red is state 0, as no iconIndex is given.
    auto rt = Render(root.get());
    EXPECT_EQ(0u, Px(rt, 5, 10));
    EXPECT_EQ(kRed, Px(rt, 20, 10));
    EXPECT_EQ(0u, Px(rt, 35, 10));
}

// The windows borrow an icon passed to SetIcon and do not destroy it. The inner block ends their
// lives first, so the icon's survival can be checked afterwards.
TEST_F(Controls, IconFromCodeSizesItsWindowAndStaysWithItsOwner)
{
    HICON icon = kit_test::SolidIcon(16, 16, 0x00FF00);
    ASSERT_NE(nullptr, icon);
    {
        auto root = Build(L"<icon name='i' pos='0,0' size='-1,-1'/><icon name='big' pos='20,0' size='32,32'/>", 60, 40);
        auto* i = Find<SIconWnd>(root.get(), L"i");
        EXPECT_EQ(CSize(0, 0), i->GetWindowRect().Size());
        i->SetIcon(icon);
        Find<SIconWnd>(root.get(), L"big")->SetIcon(icon);
        root->UpdateLayout();
        // The content-sized window grew from 0 x 0 to the icon's size, while the other one keeps
        // its 32 x 32 and stretches the icon. Its probe at (50,30) lies outside the 16 x 16 the
        // icon would cover unstretched.
        EXPECT_EQ(CSize(16, 16), i->GetWindowRect().Size());
        auto rt = Render(root.get());
        EXPECT_EQ(kGreen, Px(rt, 8, 8));
        // Stretched over the bigger window.
        EXPECT_EQ(kGreen, Px(rt, 20 + 30, 30));
        EXPECT_EQ(0u, Px(rt, 8, 30));
    }
    // The windows are gone; the icon they were given is not.
    ICONINFO info{};
    EXPECT_TRUE(::GetIconInfo(icon, &info));
    // GetIconInfo hands out copies of the bitmaps.
    const base::UniqueBitmap color(info.hbmColor), mask(info.hbmMask);
    // The test made the icon and frees it here, after the last use.
    const base::UniqueIcon owner(icon);
}

// The src gives the resource's name and the wanted size. A name that is not found is no error for
// the layout: the window is still made, without an icon and 0 x 0 in size.
TEST_F(Controls, IconSrcLoadsAResourceAndAMissingOneLeavesItEmpty)
{
    auto root = Build(L"<icon name='i' pos='0,0' size='-1,-1' src='logo:16'/>"
                      L"<icon name='none' pos='30,0' size='-1,-1' src='absent:16'/>",
                      60, 40);
    auto* i = Find<SIconWnd>(root.get(), L"i");
    ASSERT_NE(nullptr, i->GetIcon());
    EXPECT_EQ(CSize(16, 16), SIconWnd::IconSize(i->GetIcon()));
    EXPECT_EQ(CSize(16, 16), i->GetWindowRect().Size());
    EXPECT_EQ(kGreen, Px(Render(root.get()), 8, 8));
    auto* none = Find<SIconWnd>(root.get(), L"none");
    EXPECT_EQ(nullptr, none->GetIcon());
    EXPECT_EQ(CSize(0, 0), none->GetWindowRect().Size());
    // Replacing the loaded icon at run time.
    EXPECT_EQ(S_OK, i->SetAttribute(L"src", L""));
    EXPECT_EQ(nullptr, i->GetIcon());
}

TEST_F(Controls, RunTimeTextResizesAContentSizedText)
{
    auto root = Build(L"<text name='t' pos='0,0' size='-1,-1' text='短'/>", 400, 100);
    auto* t = Find<SStatic>(root.get(), L"t");
    const CSize before = t->GetWindowRect().Size();
    ASSERT_GT(before.cx, 0);
    // The count is taken after the first layout, so that only a request caused by the new text can
    // raise it.
    const int relayouts = host.relayouts;
    t->SetWindowText(L"短文本变得更长一些");
    EXPECT_GT(host.relayouts, relayouts);
    root->UpdateLayout();
    const CSize after = t->GetWindowRect().Size();
    // Nine characters against one. Five times the width leaves room for glyphs of differing widths
    // and still proves that the window grew with its text; the equal height below proves that it
    // stayed on one line.
    EXPECT_GT(after.cx, before.cx * 5);
    EXPECT_EQ(before.cy, after.cy);
    EXPECT_EQ(t->MeasureContentText(-1), after);
}

TEST_F(Controls, ContentSizedTextIsAsHighAsItsLineWhateverItsAlignment)
{
    // A calculation with vertical centring once came back half a line short
    // under Wine, which cut the tops of content-sized texts and links.
    for (const wchar_t* valign : {L"top", L"center", L"bottom"}) {
        // The link has no valign, so each round also checks its default. At y 4 and y 40, with
        // heights of 24 at most, the two do not overlap and their ink is counted apart.
        std::wstring xml = L"<text name='t' pos='0,4' size='-1,-1' colorText='#000000' text='查看教程' valign='" +
            std::wstring(valign) + L"'/><link name='l' pos='0,40' size='-1,-1' text='联系客服'/>";
        auto root = Build(xml.c_str(), 200, 80);
        for (const wchar_t* name : {L"t", L"l"}) {
            const CRect rc = root->FindChildByName(name)->GetWindowRect();
            // The lower bound catches a height that lost half a line, the upper one a height of
            // two lines.
            EXPECT_GE(rc.Height(), 14) << U8(valign) << " " << U8(name);
            EXPECT_LE(rc.Height(), 24) << U8(valign) << " " << U8(name);
        }
        // Nothing of the glyphs is cut: the row above and below the window stay
        // empty while the window's own rows hold ink.
        auto rt = Render(root.get());
        const CRect t = root->FindChildByName(L"t")->GetWindowRect();
        EXPECT_GT(Inked(rt, t.left, t.top, t.right, t.bottom), 30) << U8(valign);
        // Looks at the top third alone: glyphs with their tops cut off could still leave enough
        // ink in the whole window to pass the count above.
        EXPECT_GT(Inked(rt, t.left, t.top, t.right, t.top + t.Height() / 3), 0) << U8(valign);
    }
}

TEST_F(Controls, WrappedDottedTextEndsWithAnEllipsisOnTheLastLineThatFits)
{
    // The toolbox item's description: two lines of 12-px text.
    const std::wstring longText(60, L'\x8BF4');  // 说 x 60
    // At about 12 px a character, 171 px hold some 14 in a line and 28 in two, far fewer than the
    // 60 given, so the text has to be cut. The second text is short enough to stay whole.
    std::wstring xml = L"<text name='d' pos='0,0' size='171,32' font='size:12' multiLines='1' dotted='1' "
                       L"align='left' valign='top' text='" +
        longText +
        L"'/>"
        L"<text name='s' pos='0,50' size='171,32' font='size:12' multiLines='1' dotted='1' text='短句'/>";
    // The extra space between lines counts in the fit as well, so both the plain and the widened
    // spacing must keep the text within the box.
    for (const wchar_t* spacing : {L"0", L"4"}) {
        auto root = Build(xml.c_str(), 200, 100);
        auto* d = Find<SStatic>(root.get(), L"d");
        d->SetAttribute(L"interHeight", spacing);
        auto rt = Render(root.get());
        SWindow::SPainter painter;
        // The text is fitted between BeforePaint and AfterPaint, so that the target is set up as
        // it is for the window's own painting. The two calls must stay paired.
        d->BeforePaint(rt, painter);
        const CRect rc = d->GetClientRect();
        const SStringW shown = d->FitWrappedText(rt, d->GetWindowText(), rc, d->GetStyle().GetTextAlign());
        // The shown text ends with the ellipsis, so n characters of it hold n - 1 of the original.
        // Taking n from the original gives one more: if 27 and the ellipsis were shown, this is 28
        // and the ellipsis.
        const SStringW more = SStringW(longText.substr(0, size_t(shown.GetLength()))) + L"\x2026";
        d->AfterPaint(rt, painter);
        // Also guards the index below, which would be -1 for an empty result.
        ASSERT_GT(shown.GetLength(), 4);
        EXPECT_LT(shown.GetLength(), int(longText.size()));
        EXPECT_EQ(L'\x2026', shown[shown.GetLength() - 1]);
        // One character more would not fit in the two lines.
        CRect calc(0, 0, rc.Width(), 0);
        // AfterPaint has ended the window's own set-up, so the font is selected again by hand
        // before measuring.
        rt->SelectFont(ctx->GetFont(d->GetStyle().GetFont(0), 100));
        // DT_CALCRECT draws nothing: it keeps the width given in calc and extends its bottom to
        // fit the wrapped text. A height above the box's means that the longer text needs another
        // line.
        rt->DrawTextEx(more, more.GetLength(), &calc, DT_WORDBREAK | DT_CALCRECT, d->GetStyle().GetLineSpacing(100));
        EXPECT_GT(calc.Height(), rc.Height()) << U8(spacing);
        // Ink stays inside the box and reaches its second line.
        EXPECT_GT(Inked(rt, 0, 16, 171, 32), 0);
        // The rows between the two texts, then the columns right of the box: ink in either would
        // have run out of the 171 x 32 window.
        EXPECT_EQ(0, Inked(rt, 0, 32, 200, 50));
        EXPECT_EQ(0, Inked(rt, 171, 0, 200, 32));
        // Short text is shown as it is.
        auto* s = Find<SStatic>(root.get(), L"s");
        EXPECT_EQ(
            std::wstring(L"短句"),
            std::wstring(
                s->FitWrappedText(rt, s->GetWindowText(), s->GetClientRect(), s->GetStyle().GetTextAlign()).c_str()));
    }
}

TEST_F(Controls, AlignmentPlacesTheInk)
{
    struct Case {
        const wchar_t* align;
        int minX, maxX;  // where the ink's horizontal middle must lie
    } cases[] = {{L"left", 0, 40}, {L"center", 85, 115}, {L"right", 160, 200}};
    for (const Case& c : cases) {
        std::wstring xml = L"<text name='t' pos='0,0' size='200,30' colorText='#000000' text='重装' align='" +
            std::wstring(c.align) + L"'/>";
        auto root = Build(xml.c_str(), 200, 30);
        auto rt = Render(root.get());
        // Start values outside the picture on the wrong sides: without any ink hi stays below lo,
        // and the assertion after the loop reports that instead of judging a meaningless middle.
        // Any pixel with some alpha counts as ink, as the text has no background.
        int lo = 200, hi = -1;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 200; ++x)
                if (Px(rt, x, y) >> 24) lo = std::min(lo, x), hi = std::max(hi, x);
        ASSERT_GE(hi, lo) << U8(c.align);
        // The middle and not an edge, so that the width of the glyphs hardly matters. Ink from 88
        // to 111, for example, gives 99, well inside the centred range.
        const int mid = (lo + hi) / 2;
        EXPECT_GE(mid, c.minX) << U8(c.align);
        EXPECT_LE(mid, c.maxX) << U8(c.align);
    }
}

// Replaces the opener of web addresses for the length of a test, so that a click starts no browser
// and the address lands in opened instead.
class LinkTest : public Controls {
protected:
    void SetUp() override
    {
        Controls::SetUp();
        // SetUrlOpener hands back the opener it replaces, which is kept for TearDown. The new one
        // answers true, as if the page had been opened.
        saved = SetUrlOpener([this](HWND, const std::wstring& url) {
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override
    {
        // The installed opener captures this fixture, so it has to be gone before the fixture is
        // destroyed.
        SetUrlOpener(saved);
        Controls::TearDown();
    }
    std::vector<std::wstring> opened;
    UrlOpener saved;
};

TEST_F(LinkTest, ClickOpensTheLayoutsAddressOnlyWhenNoHandlerTakesTheCommand)
{
    auto root = Build(L"<link name='web' pos='0,0' size='60,20' text='查看教程' href=' https://127.0.0.1/help '/>"
                      L"<link name='exe' pos='0,30' size='60,20' text='x' href='C:\\windows\\notepad.exe'/>"
                      L"<link name='file' pos='0,60' size='60,20' text='x' href='file:///c:/windows/notepad.exe'/>"
                      L"<link name='off' pos='0,90' size='60,20' text='x' href='http://127.0.0.1/' enable='0'/>"
                      L"<link name='plain' pos='100,0' size='60,20' text='刷新'/>",
                      200, 120);
    auto* web = Find<SLink>(root.get(), L"web");
    // The layout sets no cursor, so the hand is the link's own default.
    EXPECT_TRUE(web->GetStyle().m_strCursor.EqualsNoCase(L"hand"));
    Click(web);
    ASSERT_EQ(1u, opened.size());
    // The layout's address has a space at each end; the opener gets it trimmed.
    EXPECT_EQ(L"https://127.0.0.1/help", opened[0]);
    EXPECT_EQ(1, std::count(host.hostEvents.begin(), host.hostEvents.end(), EVT_CMD));
    // A handler that takes the command keeps the address closed.
    host.takeEvents = true;
    Click(web);
    EXPECT_EQ(1u, opened.size());
    host.takeEvents = false;
    // Addresses that are no web pages, and a disabled link, open nothing.
    for (const wchar_t* name : {L"exe", L"file", L"off", L"plain"}) Click(root->FindChildByName(name));
    EXPECT_EQ(1u, opened.size());
    // The plain link still fires its command; the disabled one does not.
    EXPECT_EQ(5, std::count(host.hostEvents.begin(), host.hostEvents.end(), EVT_CMD));
}

TEST_F(LinkTest, HoverAndPressedLooksComeFromTheStateFonts)
{
    auto root = Build(L"<link name='l' pos='0,0' size='120,30' text='联系客服' colorText='#2F80ED' "
                      L"fontHover='underline:1' fontPush='underline:1,bold:1'/>",
                      120, 30);
    auto* l = Find<SLink>(root.get(), L"l");
    // The number of inked pixels stands for the look: each state's font adds to the one before, so
    // the counts must rise from normal to hover to pushed.
    const int normal = Inked(Render(root.get()), 0, 0, 120, 30);
    l->SSendMessage(WM_MOUSEHOVER);
    const int hover = Inked(Render(root.get()), 0, 0, 120, 30);
    const CPoint c = l->GetWindowRect().CenterPoint();
    l->SSendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, c.y));
    const int pushed = Inked(Render(root.get()), 0, 0, 120, 30);
    EXPECT_GT(normal, 20);
    EXPECT_GT(hover, normal + 20);                           // the underline
    EXPECT_GT(pushed, hover);                                // and bold strokes
    l->SSendMessage(WM_LBUTTONUP, 0, MAKELPARAM(500, 500));  // released outside
    l->SSendMessage(WM_MOUSELEAVE);
    // The same text in the same font gives exactly the same count again, so a leftover underline
    // or bold stroke would show.
    EXPECT_EQ(normal, Inked(Render(root.get()), 0, 0, 120, 30));
    EXPECT_TRUE(opened.empty());
}

// Values from a layout are clamped only once all attributes are known. Clamped at once, a would
// end at 100, since its value comes before its maximum, and d at 0, since its value comes before
// its minimum. c has no maximum of its own and is cut to the default 100.
TEST_F(Controls, ProgressLayoutValueDoesNotDependOnAttributeOrder)
{
    auto root = Build(L"<progress name='a' value='150' max='200'/>"
                      L"<progress name='b' max='200' value='150'/>"
                      L"<progress name='c' value='150'/>"
                      L"<progress name='d' value='-3' min='-10'/>",
                      100, 100);
    EXPECT_EQ(Find<SProgress>(root.get(), L"a")->GetValue(), 150);
    EXPECT_EQ(Find<SProgress>(root.get(), L"b")->GetValue(), 150);
    EXPECT_EQ(Find<SProgress>(root.get(), L"c")->GetValue(), 100);
    EXPECT_EQ(Find<SProgress>(root.get(), L"d")->GetValue(), -3);
}

TEST_F(Controls, ProgressPositionSkinCoversTheValuesShare)
{
    auto root = Build(
        L"<progress name='pg' pos='0,0' size='100,10' bkgndskin='pg_empty' posskin='pg_full' value='25'/>", 100, 10);
    auto* pg = Find<SProgress>(root.get(), L"pg");
    // The filled part is (value - min) * width / (max - min), after clamping and rounded down: 15
    // in 10..20 gives 5 * 100 / 10 = 50, and 1 in 0..3 gives 33. A value of 9 in 0..4 counts as 4
    // and fills everything.
    struct Case {
        int min, max, value;
        int filled;  // pixels of the 100
    } cases[] = {{0, 100, 25, 25}, {0, 4, 3, 75}, {0, 4, 9, 100}, {0, 4, -3, 0}, {10, 20, 15, 50}, {0, 3, 1, 33}};
    for (const Case& c : cases) {
        ASSERT_TRUE(pg->SetRange(c.min, c.max));
        pg->SetValue(c.value);
        EXPECT_EQ(std::clamp(c.value, c.min, c.max), pg->GetValue());
        EXPECT_EQ(c.filled, pg->FilledWidth(100));
        auto rt = Render(root.get());
        // Probes both sides of the edge, the last filled pixel and the first empty one, so an
        // error of a single pixel is caught. At 0 there is no filled pixel to probe, and at 100 no
        // empty one.
        if (c.filled > 0) {
            EXPECT_EQ(kGreen, Px(rt, c.filled - 1, 5)) << c.value;
        }
        if (c.filled < 100) {
            EXPECT_EQ(0xFF808080u, Px(rt, c.filled, 5)) << c.value;
        }
    }
    // A range without extent is refused, as the share would divide by zero. The range of the last
    // case, 0 to 3, must still be in force.
    EXPECT_FALSE(pg->SetRange(5, 5));
    // Neither start value is a possible answer here, so a GetRange that wrote nothing would fail.
    int lo = -1, hi = -1;
    pg->GetRange(&lo, &hi);
    EXPECT_EQ(0, lo);
    EXPECT_EQ(3, hi);
}

TEST_F(Controls, ProgressOverACardIsTransparentToTheMouse)
{
    auto root = Build(L"<window name='card' pos='0,0' size='200,100'>"
                      L"<progress name='pg' pos='0,0' size='-2,-2' bkgndskin='pg_empty' posskin='pg_full' value='0' "
                      L"msgTransparent='1'/></window>",
                      200, 100);
    // The point lies inside both windows and the bar is the inner one; with msgTransparent the hit
    // test passes over it and finds the card.
    EXPECT_EQ(root->FindChildByName(L"card")->GetSwnd(), root->SwndFromPoint(CPoint(50, 50)));
    // Proves that the bar covers the whole card, and so the point probed above. Were it empty, the
    // card would be hit anyway.
    EXPECT_EQ(CSize(200, 100), root->FindChildByName(L"pg")->GetWindowRect().Size());
}

}  // namespace
