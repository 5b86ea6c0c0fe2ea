// The icon control: an icon resource loaded at a size that follows the
// window's scale, reloaded on scale changes, drawn centred with its aspect
// ratio kept; which icons it destroys.
#include <gtest/gtest.h>

#include "tests/kit/controls/SampleUi.h"
#include "tests/uikit/ControlTestSupport.h"
#include "uikit/CustomControls/SCtrlIConEx.h"
#include "base/Handles.h"

namespace {

using namespace SOUI;

// GetIconInfo hands out copies of the icon's bitmaps; the caller deletes them.
void DropIconBitmaps(const ICONINFO& info)
{
    // The two owners delete the copies as they leave scope, so the handles in info must not be
    // used after this call.
    const base::UniqueBitmap color(info.hbmColor), mask(info.hbmMask);
}

class IconControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.app.RegisterWindowClass<SCtrlIConEx>();
        const auto logo = kit_test::SolidIco(64, 64, 0xFF0000);
        env.res->Add(L"ICON", L"ICON_LOGO", logo.data(), logo.size());
        // Solid colours let painted pixels be compared exactly, and an icon twice as wide as high
        // makes a lost aspect ratio visible.
        const auto wide = kit_test::SolidIco(64, 32, 0x0000FF);
        env.res->Add(L"ICON", L"ICON_WIDE", wide.data(), wide.size());
    }
    // Puts one iconex, with attrs spliced into its tag, on a white root; by default it covers 10
    // to 50 both ways. The returned pointer is good only while host keeps this window.
    SCtrlIConEx* Build(const wchar_t* attrs, int w = 40, int h = 40)
    {
        std::wstring layout = L"<SOUI width='200' height='100'><root colorBkgnd='#FFFFFF'>"
                              L"<iconex name='icon' pos='10,10' size='" +
            std::to_wstring(w) + L"," + std::to_wstring(h) + L"' " + attrs + L"/></root></SOUI>";
        host = env.MakeHost(L"icon", layout.c_str());
        return host ? host->FindChildByName2<SCtrlIConEx>(L"icon") : nullptr;
    }
    // Declared before host so that it is destroyed after it: members die in reverse order, and the
    // window still has its application and resources while it closes.
    uikit_test::UiEnv env;
    std::unique_ptr<SHostWnd> host;
};

TEST_F(IconControlTest, ClassQueriesAndDefaults)
{
    SCtrlIConEx* icon = Build(L"");
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->IsClass(L"iconex"));
    EXPECT_TRUE(icon->IsClass(L"icon"));
    EXPECT_TRUE(icon->IsClass(L"window"));
    EXPECT_STREQ(SCtrlIConEx::GetBaseClassName(), L"icon");
    EXPECT_EQ(icon->GetLogicalSize(), 0);
    EXPECT_EQ(icon->GetIcon(), nullptr);
}

TEST_F(IconControlTest, LogicalSizeFollowsTheScale)
{
    SCtrlIConEx* icon = Build(L"src2='ICON_LOGO:32'");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->GetBitmapSize(), CSize(32, 32));
    EXPECT_EQ(icon->GetLogicalSize(), 32);
    EXPECT_EQ(icon->GetResourceName(), SStringW(L"ICON_LOGO"));
    struct Step {
        int scale;
        int pixels;
    };
    // Pixels are 32 x scale / 100, so 125 gives 40. Going back to 100 gives 32 again because each
    // step starts from the logical size, not from the last pixel size.
    for (const Step& s : {Step{150, 48}, Step{125, 40}, Step{200, 64}, Step{100, 32}}) {
        host->SetScale(s.scale);
        EXPECT_EQ(icon->GetBitmapSize(), CSize(s.pixels, s.pixels)) << "scale " << s.scale;
        EXPECT_EQ(SIconWnd::IconSize(icon->GetIcon()), CSize(s.pixels, s.pixels)) << "scale " << s.scale;
        EXPECT_EQ(icon->GetDesiredSize(-1, -1), CSize(s.pixels, s.pixels));
    }
    // Loaded at the scale the window has when the attribute is set.
    host->SetScale(150);
    icon->SetAttribute(L"src2", L"ICON_LOGO:30");
    EXPECT_EQ(icon->GetBitmapSize(), CSize(45, 45));
}

TEST_F(IconControlTest, WithoutASizeTheResourceSizeGivesTheLogicalSize)
{
    SCtrlIConEx* icon = Build(L"");
    ASSERT_NE(icon, nullptr);
    host->SetScale(150);
    // The upper-case name is accepted too. Without a size the icon loads at the resource's 64
    // pixels, unscaled.
    icon->SetAttribute(L"SRC2", L"ICON_LOGO");
    EXPECT_EQ(icon->GetBitmapSize(), CSize(64, 64));
    EXPECT_EQ(icon->GetLogicalSize(), 43);  // 64 x 100 / 150, rounded
    host->SetScale(300);
    // 43 x 300 / 100 = 129: the reload starts from the rounded logical size. Starting from the 64
    // pixels loaded at 150 would give 128.
    EXPECT_EQ(icon->GetBitmapSize(), CSize(129, 129));
}

TEST_F(IconControlTest, SrcIsAPixelSizeThatScaleChangesKeep)
{
    SCtrlIConEx* icon = Build(L"src='ICON_LOGO:24'");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(SIconWnd::IconSize(icon->GetIcon()), CSize(24, 24));
    host->SetScale(200);
    EXPECT_EQ(SIconWnd::IconSize(icon->GetIcon()), CSize(24, 24));
    // A src2 icon replaced by src is not loaded again later.
    icon->SetAttribute(L"src2", L"ICON_LOGO:10");
    icon->SetAttribute(L"src", L"ICON_LOGO:16");
    // Had the logical size of 10 from src2 survived the later src, this change would load the icon
    // at 10 x 10 and lose the 16.
    host->SetScale(100);
    EXPECT_EQ(SIconWnd::IconSize(icon->GetIcon()), CSize(16, 16));
}

TEST_F(IconControlTest, MissingIconLeavesTheControlEmpty)
{
    SCtrlIConEx* icon = Build(L"src2='NO_SUCH_ICON:32'");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->GetIcon(), nullptr);
    EXPECT_EQ(icon->GetBitmapSize(), CSize(0, 0));
    host->SetScale(150);
    EXPECT_EQ(icon->GetIcon(), nullptr);
    EXPECT_NE(host->RenderNow(), nullptr);
}

TEST_F(IconControlTest, FitKeepsTheAspectAndCentres)
{
    struct Case {
        CRect rc;
        CSize bmp;
        CRect expected;
    };
    const Case cases[] = {
        {CRect(10, 10, 50, 30), CSize(64, 64), CRect(10, 0, 50, 40)},   // only the larger side is fitted
        {CRect(0, 0, 100, 100), CSize(64, 32), CRect(18, 34, 82, 66)},  // smaller: own size
        {CRect(0, 0, 40, 40), CSize(64, 32), CRect(0, 10, 40, 30)},
        {CRect(0, 0, 40, 40), CSize(20, 80), CRect(15, 0, 25, 40)},
        {CRect(5, 5, 25, 25), CSize(0, 16), CRect(5, 5, 25, 25)},  // unknown size: the whole rectangle
    };
    // The first case scales 64 down to 40, the rectangle's larger side, then centres: 10 + (20 -
    // 40) / 2 = 0, so the icon overhangs the 20 high rectangle by 10 at both ends. 20 x 80 becomes
    // 10 x 40, placed at (40 - 10) / 2 = 15.
    for (const Case& c : cases) EXPECT_EQ(SCtrlIConEx::FitIcon(c.rc, c.bmp), c.expected);
}

TEST_F(IconControlTest, PaintDrawsTheFittedIcon)
{
    SCtrlIConEx* icon = Build(L"src2='ICON_WIDE'", 40, 40);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->GetBitmapSize(), CSize(64, 32));
    IRenderTarget* rt = host->RenderNow();
    ASSERT_NE(rt, nullptr);
    // 64 x 32 into 40 x 40 at (10,10): 40 x 20 at (10,20).
    EXPECT_EQ(uikit_test::PixelAt(rt, 30, 30), 0x0000FFu);
    // One pixel inside the drawn icon's top left corner. The two checks below lie above and
    // beneath it and would fail if the icon were stretched to 40 x 40.
    EXPECT_EQ(uikit_test::PixelAt(rt, 11, 21), 0x0000FFu);
    EXPECT_EQ(uikit_test::PixelAt(rt, 30, 15), 0xFFFFFFu);
    EXPECT_EQ(uikit_test::PixelAt(rt, 30, 45), 0xFFFFFFu);
}

TEST_F(IconControlTest, OnlyItsOwnIconsAreDestroyed)
{
    SCtrlIConEx* icon = Build(L"src2='ICON_LOGO:32'");
    ASSERT_NE(icon, nullptr);
    HICON first = icon->GetIcon();
    ASSERT_NE(first, nullptr);
    host->SetScale(150);  // reload: the previous one is destroyed
    ICONINFO info{};
    // GetIconInfo fails for a destroyed handle, so there are no bitmap copies to drop here.
    EXPECT_FALSE(::GetIconInfo(first, &info));
    HICON own = icon->GetIcon();
    // An icon handed in by code stays its owner's, also through "src".
    HICON mine = env.app.Context().LoadIcon(L"ICON_LOGO:16");
    ASSERT_NE(mine, nullptr);
    EXPECT_TRUE(::GetIconInfo(own, &info));
    DropIconBitmaps(info);
    icon->SetIcon(mine);
    // Replaces mine by an icon the control loads itself. Neither this nor the DestroyWindow after
    // it may destroy mine, which GetIconInfo then confirms.
    icon->SetAttribute(L"src", L"ICON_LOGO:20");
    icon->DestroyWindow();
    ASSERT_TRUE(::GetIconInfo(mine, &info));
    DropIconBitmaps(info);
    // Taken over last, once the control has been shown to leave the handle alive.
    const base::UniqueIcon mineOwner(mine);
}

}  // namespace
