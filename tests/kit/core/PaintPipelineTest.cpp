/*
 * Runs the whole path from XML to pixels without showing a window: the fixture fills a context
 * with factories, a font, an in-memory image and three skins, builds a window tree from one page
 * and paints it into an off-screen target. The tests then compare window rectangles, single pixels
 * and skin instances at different scales. A tree must be laid out before it is painted or its
 * rectangles are read, which the build helper takes care of.
 */
#include "kit/core/SCoreObjects.h"
#include "kit/core/SUiContext.h"
#include "kit/core/SWindow.h"
#include "kit/render/SImgDecoderFactory_GDIP.h"
#include "kit/render/SRenderFactory_Skia.h"

#include <gtest/gtest.h>

#include <vector>

using namespace SOUI;

namespace {

// A 24-bit bottom-up BMP of w x h: a 2-px blue border around white.
std::vector<BYTE> FrameBmp(int w, int h)
{
    // Rows of a BMP are padded to a multiple of 4 bytes: 8 pixels take 24 bytes and need no
    // padding, while 5 pixels take 15 and are padded to 16.
    int stride = (w * 3 + 3) & ~3;
    // 54 is the 14-byte file header plus the 40-byte info header. The vector starts zeroed, so
    // header fields not set below stay 0, which means no compression. For 8x8 the file has 54 + 24
    // * 8 = 246 bytes.
    std::vector<BYTE> file(54 + size_t(stride) * h);
    auto put32 = [&](size_t at, DWORD v) { memcpy(&file[at], &v, 4); };
    file[0] = 'B', file[1] = 'M';
    put32(2, DWORD(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, DWORD(w));
    put32(22, DWORD(h));
    file[26] = 1, file[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool border = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
            // A positive height means bottom-up rows, so the top row y = 0 is stored last.
            BYTE* p = &file[54 + size_t(h - 1 - y) * stride + size_t(x) * 3];
            p[0] = 0xFF, p[1] = border ? 0 : 0xFF, p[2] = border ? 0 : 0xFF;  // B, G, R
        }
    return file;
}

class PaintPipeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The default unit is shared by the whole process. It is saved before anything can fail,
        // because TearDown runs even when an ASSERT below ends SetUp early.
        savedUnit = SLayoutSize::DefaultUnit();
        SLayoutSize::SetDefaultUnit(LayoutUnit::dp);
        RegisterCoreObjects(ctx.Factories());
        SAutoRefPtr<IRenderFactory> rf;
        rf.Attach(new SRenderFactory_Skia);
        SAutoRefPtr<IImgDecoderFactory> dec;
        dec.Attach(new SImgDecoderFactory_GDIP);
        rf->SetImgDecoderFactory(dec);
        ctx.SetRenderFactory(rf);
        FontDesc f;
        f.face = L"Tahoma";
        f.size = SLayoutSize(14, LayoutUnit::dp);
        ctx.SetDefaultFont(f);
        mem.Attach(new SResProviderMem);
        auto bmp = FrameBmp(8, 8);
        mem->Add(L"IMG", L"frame", bmp.data(), bmp.size());
        // The provider has to be in place before LoadSkins, since two of the skins take their
        // image from it.
        ctx.AddResProvider(mem);
        SXmlDoc skins;
        ASSERT_TRUE(skins.LoadText(
            L"<skin><colorrect name=\"sk_btn\" normal=\"#FF0000\" hover=\"#00FF00\" pushdown=\"#0000FF\"/>"
            L"<imgframe name=\"sk_frame\" src=\"IMG:frame\" margin=\"2\"/>"
            L"<imglist name=\"sk_img\" src=\"frame\"/></skin>"));
        ASSERT_EQ(3, ctx.LoadSkins(skins.FirstChild()));
    }
    void TearDown() override { SLayoutSize::SetDefaultUnit(savedUnit); }

    // Sizes of -2 fill the parent and -1 wraps the content. The empty window with weight 1 takes
    // the free width of the caption and so pushes btn to the right edge. The centre box is
    // anchored at the middle of its parent and moved back by half its own size.
    static constexpr const wchar_t* kPage =
        L"<window name=\"page\" layout=\"vbox\" pos=\"0,0,-0,-0\" colorBkgnd=\"#33333388\" padding=\"4\">"
        L" <window name=\"caption\" layout=\"hbox\" gravity=\"center\" size=\"-2,30\">"
        L"  <window name=\"title\" text=\"Osvin 提示\" colorText=\"#FFFFFF\" extend_left=\"6\"/>"
        L"  <window size=\"0,0\" weight=\"1\"/>"
        L"  <window name=\"btn\" skin=\"sk_btn\" size=\"20,20\" extend_right=\"5\"/>"
        L" </window>"
        L" <window name=\"grid\" layout=\"gridLayout\" columnCount=\"2\" xInterval=\"10\" yInterval=\"10\""
        L"  xGravity=\"fill\" yGravity=\"fill\" size=\"-2,-1\">"
        L"  <window name=\"g0\" skin=\"sk_frame\" size=\"40,40\"/><window name=\"g1\" skin=\"sk_frame\" "
        L"size=\"40,40\"/>"
        L"  <window name=\"g2\" skin=\"sk_frame\" size=\"40,40\"/>"
        L" </window>"
        L" <window name=\"area\" size=\"-2,60\">"
        L"  <window name=\"centre\" pos=\"|0,|0\" offset=\"-0.5,-0.5\" size=\"30,20\" colorBkgnd=\"#FFFFFF\"/>"
        L" </window>"
        L"</window>";

    // The scale is set before the children are created and laid out, while w and h are already in
    // pixels, so callers scale them themselves.
    std::unique_ptr<SWindow> Build(int w, int h, int scale)
    {
        auto root = std::make_unique<SWindow>();
        root->SetScale(scale);
        root->CreateChildren(kPage);
        root->Move(CRect(0, 0, w, h));
        root->UpdateLayout();
        return root;
    }

    // The root sits at 0,0, so window coordinates can be used directly as bitmap coordinates. The
    // new target isn't cleared here; the expected background alpha of 0x88 relies on it starting
    // transparent.
    SAutoRefPtr<IRenderTarget> Render(SWindow* root)
    {
        SAutoRefPtr<IRenderTarget> rt;
        CRect rc = root->GetWindowRect();
        EXPECT_TRUE(SUCCEEDED(ctx.GetRenderFactory()->CreateRenderTarget(&rt, rc.Width(), rc.Height())));
        root->RedrawTree(rt, rc);
        return rt;
    }

    static DWORD Pixel(IRenderTarget* rt, int x, int y)
    {
        IBitmap* b = rt->GetCurrentBitmap();
        // Indexes by width alone, which needs 32-bit pixels and rows without padding. The value
        // reads as 0xAARRGGBB.
        return static_cast<const DWORD*>(b->GetPixelBits())[size_t(y) * b->Width() + x];
    }

    SUiContext ctx;
    SAutoRefPtr<SResProviderMem> mem;
    LayoutUnit savedUnit;
};

CRect RectOf(SWindow* root, LPCWSTR name)
{
    return root->FindChildByName(name)->GetWindowRect();
}

}  // namespace

TEST_F(PaintPipeline, LayoutAtTwoScales)
{
    // At 100 the inner width is 320 - 8 = 312, so a column is (312 - 10) / 2 = 151 and g1 starts
    // at 4 + 151 + 10 = 165. At 150 it is (468 - 15) / 2 = 226.5, cut to 226, and g1 starts at 6 +
    // 226 + 15 = 247.
    struct Case {
        int scale;
        CRect btn, g1, g2, centre;
    } cases[] = {
        // Padding 4, a 30-high caption row, a 2-column grid below it and a
        // 60-high area holding a centred box.
        {100, {291, 9, 311, 29}, {165, 34, 316, 74}, {4, 84, 155, 124}, {145, 144, 175, 164}},
        // Everything 1.5 times; the grid's equal columns drop the odd pixel.
        {150, {436, 13, 466, 43}, {247, 51, 473, 111}, {6, 126, 232, 186}, {217, 216, 262, 246}},
    };
    for (const auto& c : cases) {
        auto root = Build(320 * c.scale / 100, 300 * c.scale / 100, c.scale);
        EXPECT_EQ(c.btn, RectOf(root.get(), L"btn")) << c.scale;
        EXPECT_EQ(c.g1, RectOf(root.get(), L"g1")) << c.scale;
        EXPECT_EQ(c.g2, RectOf(root.get(), L"g2")) << c.scale;
        EXPECT_EQ(c.centre, RectOf(root.get(), L"centre")) << c.scale;
        // The title is as big as its text measures.
        SWindow* title = root->FindChildByName(L"title");
        CSize text = title->MeasureContentText(-1);
        EXPECT_EQ(text, title->GetWindowRect().Size()) << c.scale;
        // Without this, two empty sizes would pass as equal if the text measured nothing.
        EXPECT_GT(text.cx, 0);
    }
}

TEST_F(PaintPipeline, PixelsOfSkinsBackgroundAndText)
{
    for (int scale : {100, 150}) {
        auto root = Build(320 * scale / 100, 300 * scale / 100, scale);
        auto rt = Render(root.get());
        CRect btn = RectOf(root.get(), L"btn");
        EXPECT_EQ(0xFFFF0000u, Pixel(rt, btn.CenterPoint().x, btn.CenterPoint().y)) << scale;
        // The translucent page background stays translucent (premultiplied).
        DWORD bk = Pixel(rt, 1, 1);
        EXPECT_EQ(0x88u, bk >> 24) << scale;
        // Premultiplied red is 0x33 * 0x88 / 0xFF = 51 * 136 / 255, about 27 or 0x1B.
        EXPECT_EQ(0x1Bu, (bk >> 16) & 0xFF) << scale;
        // Nine-grid frame: the border stays 2 px (scaled with the skin), the
        // centre is white.
        CRect g0 = RectOf(root.get(), L"g0");
        EXPECT_EQ(0xFF0000FFu, Pixel(rt, g0.left, g0.CenterPoint().y)) << scale;
        // 2 px at 100 and 3 at 150. The second sample lies one pixel inside the border at both
        // scales.
        int border = 2 * scale / 100;
        EXPECT_EQ(0xFF0000FFu, Pixel(rt, g0.left + border / 2, g0.CenterPoint().y)) << scale;
        // At 100 % the edge is sharp; resampled copies blend it a little.
        if (scale == 100) {
            EXPECT_EQ(0xFFFFFFFFu, Pixel(rt, g0.left + border + 1, g0.CenterPoint().y));
        }
        EXPECT_EQ(0xFFFFFFFFu, Pixel(rt, g0.CenterPoint().x, g0.CenterPoint().y)) << scale;
        CRect c = RectOf(root.get(), L"centre");
        EXPECT_EQ(0xFFFFFFFFu, Pixel(rt, c.CenterPoint().x, c.CenterPoint().y)) << scale;
        // White text on the translucent background: some pixels inside the
        // title are brighter than the background, none outside its rectangle
        // on the caption row.
        CRect t = RectOf(root.get(), L"title");
        // Green is tested because it tells text from background well: the background has just 0x1B
        // there, far below the 0x80 limit. The outside scan stops short of btn.
        int lit = 0, outside = 0;
        for (int y = t.top; y < t.bottom; ++y) {
            for (int x = t.left; x < t.right; ++x)
                if (((Pixel(rt, x, y) >> 8) & 0xFF) > 0x80) ++lit;
            for (int x = t.right + 1; x < btn.left - 1; ++x)
                if (((Pixel(rt, x, y) >> 8) & 0xFF) > 0x80) ++outside;
        }
        EXPECT_GT(lit, 10) << scale;
        EXPECT_EQ(0, outside) << scale;
        // Lit text pixels are valid premultiplied colour (channel <= alpha).
        for (int y = t.top; y < t.bottom; ++y)
            for (int x = t.left; x < t.right; ++x) {
                DWORD p = Pixel(rt, x, y);
                // Red above alpha would mean the text was blended without premultiplying. ASSERT
                // stops at the first bad pixel instead of reporting each one.
                ASSERT_LE((p >> 16) & 0xFF, p >> 24) << x << "," << y;
            }
    }
}

TEST_F(PaintPipeline, StateChangesPickTheSkinState)
{
    auto root = Build(320, 300, 100);
    SWindow* btn = root->FindChildByName(L"btn");
    CPoint at = btn->GetWindowRect().CenterPoint();
    btn->SSendMessage(WM_MOUSEHOVER);
    // The temporary target lives until the end of the full expression, so its bitmap is still
    // valid while Pixel reads it.
    EXPECT_EQ(0xFF00FF00u, Pixel(Render(root.get()), at.x, at.y));
    // The hover state hasn't been left, so blue also shows that the checked state wins over hover.
    btn->SetCheck(true);
    EXPECT_EQ(0xFF0000FFu, Pixel(Render(root.get()), at.x, at.y));
    // Hidden windows are not drawn: the page background shows through.
    btn->SetVisible(false);
    EXPECT_EQ(0x88u, Pixel(Render(root.get()), at.x, at.y) >> 24);
}

TEST_F(PaintPipeline, SkinsComeAgainAtANewScale)
{
    auto root = Build(320, 300, 100);
    SWindow* g0 = root->FindChildByName(L"g0");
    ISkinObj* at100 = g0->GetSkin();
    ASSERT_NE(nullptr, at100);
    EXPECT_EQ(100, at100->GetScale());
    EXPECT_EQ(CSize(8, 8), at100->GetSkinSize());
    // No layout follows: the next GetSkin must already answer for the new scale, with the 8x8
    // image doubled to 16x16.
    root->SetScale(200);
    ISkinObj* at200 = g0->GetSkin();
    ASSERT_NE(nullptr, at200);
    EXPECT_EQ(200, at200->GetScale());
    EXPECT_EQ(CSize(16, 16), at200->GetSkinSize());
    EXPECT_EQ(at200, ctx.Skins().GetSkin(L"sk_frame", 200));  // one instance per scale
    // An image window's desired size is its skin's.
    SWindow* img = root->CreateChildren(L"<window skin=\"sk_img\"/>");
    EXPECT_EQ(CSize(16, 16), img->GetDesiredSize(-1, -1));
}
