// The non-client skin in the paint pipeline: it frames the client area (the
// margin, and the bars' strips beneath the bars) and leaves what the window
// and its children drew inside it alone, for a list, a scroll view with a
// child and a plain window. An opaque skin drawn over the whole window hid
// every entry of a drop-down list.
#include <gtest/gtest.h>
#include <windows.h>

#include "tests/kit/controls/ControlFixture.h"
#include "kit/controls/SListBox.h"

namespace {

using namespace SOUI;

class NonClientPaintTest : public kit_test::ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        SXmlDoc skins;
        ASSERT_TRUE(skins.LoadText(L"<skin><colorrect name='nc' normal='#C0C0C0'/>"
                                   L"<scrollbar name='sb' thumb='#0000FF' rail='#FFFF00' arrow='#000000'"
                                   L" arrowBkgnd='#FF00FF'/></skin>"));
        ASSERT_EQ(2, ctx->LoadSkins(skins.FirstChild()));
    }
    // Pixels darker than mid-grey in [x0, x1) x [y0, y1): text ink.
    static int Dark(IRenderTarget* rt, int x0, int y0, int x1, int y1)
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += ((Px(rt, x, y) >> 8) & 0xFF) < 0x80;
        return n;
    }
};

constexpr uint32_t kFrame = 0xFFC0C0C0u, kRail = 0xFFFFFF00u;

TEST_F(NonClientPaintTest, AnOpaqueSkinFramesTheClientAreaAndCoversNothingInIt)
{
    std::wstring entries;
    for (int i = 0; i < 10; ++i) entries += L"<item text='entry " + std::to_wstring(i) + L"'/>";
    auto root = Build((L"<listbox name='list' pos='0,0' size='200,100' margin='3,3,3,3' ncSkin='nc' sbSkin='sb'"
                       L" sbWid='10' itemHeight='20' text-x='4' colorText='#000000' colorItemBkgnd='#FFFFFF'"
                       L" colorItemSelBkgnd='#00FF00'><items>" +
                       entries +
                       L"</items></listbox>"
                       L"<scrollview name='view' pos='0,110' size='200,100' margin='3,3,3,3' ncSkin='nc' sbSkin='sb'"
                       L" sbWid='10'><window pos='0,0' size='-2,400' colorBkgnd='#808080'/></scrollview>"
                       L"<window name='plain' pos='0,220' size='200,40' margin='3,3,3,3' ncSkin='nc'"
                       L" colorBkgnd='#FFFFFF' colorText='#000000' text='entry'/>")
                          .c_str(),
                      200, 260);
    auto* list = Find<SListBox>(root.get(), L"list");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->HasScrollBar(TRUE));
    list->SetCurSel(1);
    auto rt = Render(root.get());

    // The list: the frame in its margin, entry 0's text, entry 1's selected
    // background, and the bar's rail where the bar has always been.
    EXPECT_EQ(Px(rt, 1, 50), kFrame);
    EXPECT_EQ(Px(rt, 100, 1), kFrame);
    EXPECT_GT(Dark(rt, 3, 3, 100, 23), 20) << "entry 0's text";
    EXPECT_EQ(Px(rt, 150, 33), 0xFF00FF00u) << "entry 1's selected background";
    EXPECT_GT(Dark(rt, 3, 23, 100, 43), 20) << "entry 1's text";
    EXPECT_EQ(Px(rt, 192, 80), kRail);

    // The scroll view: its child, the frame, the rail.
    EXPECT_EQ(Px(rt, 50, 160), 0xFF808080u);
    EXPECT_EQ(Px(rt, 1, 160), kFrame);
    EXPECT_EQ(Px(rt, 192, 190), kRail);

    // A window of no panel: its background and text inside the frame.
    EXPECT_EQ(Px(rt, 1, 240), kFrame);
    EXPECT_EQ(Px(rt, 150, 240), 0xFFFFFFFFu);
    EXPECT_GT(Dark(rt, 3, 223, 100, 257), 20) << "the window's text";
}

}  // namespace
