// Bitmaps on the render target: no scaling, stretching with each filter,
// tiling, nine-grid frames, constant alpha, icons and blits between targets.
#include <gtest/gtest.h>

#include <vector>

#include "tests/kit/render/RenderFixture.h"
#include "kit/core/SGeometry.h"
#include "base/Handles.h"

using SOUI::CRect;
using SOUI::SAutoRefPtr;

namespace kittest {
namespace {

class BitmapDrawTest : public RenderTest {
protected:
    // A w x h bitmap whose pixel (x, y) is opaque with red = x * 10 + 10 and
    // green = y * 10 + 10, so that every probe can tell where it came from.
    SAutoRefPtr<SOUI::IBitmap> Gradient(int w, int h)
    {
        std::vector<uint32_t> px(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px[size_t(y) * w + x] = Argb(255, x * 10 + 10, y * 10 + 10, 0);
        SAutoRefPtr<SOUI::IBitmap> bmp;
        EXPECT_EQ(factory->CreateBitmapFromPixels(&bmp, w, h, px.data()), S_OK);
        return bmp;
    }
    static int Red(uint32_t p) { return int(p >> 16) & 0xFF; }
    static int Green(uint32_t p) { return int(p >> 8) & 0xFF; }
};

TEST_F(BitmapDrawTest, NoScaleDrawsAtOwnSizeInsideTheDestination)
{
    auto bmp = Gradient(4, 3);
    const CRect big(10, 10, 60, 50), small(70, 10, 72, 12);
    rt->DrawBitmapEx(&big, bmp, nullptr, SOUI::EM_NULL);
    EXPECT_EQ(Px(10, 10), Argb(255, 10, 10, 0));
    EXPECT_EQ(Px(13, 12), Argb(255, 40, 30, 0));
    EXPECT_EQ(Px(14, 10), 0u);
    rt->DrawBitmapEx(&small, bmp, nullptr, SOUI::EM_NULL);  // cut to the destination
    EXPECT_EQ(Inked(70, 10, 80, 20), 4);
    const CRect part(0, 0, 2, 2);
    rt->DrawBitmap(&part, bmp, 2, 1);  // a source offset
    EXPECT_EQ(Px(0, 0), Argb(255, 30, 20, 0));
}

TEST_F(BitmapDrawTest, StretchWithEachFilter)
{
    auto bmp = Gradient(2, 2);
    const CRect dst(0, 0, 8, 8);
    rt->DrawBitmapEx(&dst, bmp, nullptr, SOUI::MakeExpandMode(SOUI::EM_STRETCH, SOUI::kFilterNone));
    // Nearest pixel: 4 x 4 blocks.
    EXPECT_EQ(Px(0, 0), Argb(255, 10, 10, 0));
    EXPECT_EQ(Px(3, 3), Argb(255, 10, 10, 0));
    EXPECT_EQ(Px(4, 0), Argb(255, 20, 10, 0));
    EXPECT_EQ(Px(7, 7), Argb(255, 20, 20, 0));
    EXPECT_EQ(Px(8, 0), 0u);

    rt->ClearRect(&dst, 0);
    rt->DrawBitmapEx(&dst, bmp, nullptr, SOUI::MakeExpandMode(SOUI::EM_STRETCH, SOUI::kFilterLow));
    // Bilinear: the corners keep the source colours, the middle blends.
    EXPECT_EQ(Px(0, 0), Argb(255, 10, 10, 0));
    EXPECT_EQ(Px(7, 7), Argb(255, 20, 20, 0));
    EXPECT_GT(Red(Px(3, 0)), 10);
    EXPECT_LT(Red(Px(3, 0)), 20);
    EXPECT_LT(Red(Px(2, 0)), Red(Px(5, 0)));
    EXPECT_EQ(Px(4, 4) >> 24, 255u);

    // Shrinking with a high filter averages every source pixel it covers.
    auto big = Gradient(4, 4);
    const CRect two(20, 0, 22, 2);
    rt->DrawBitmapEx(&two, big, nullptr, SOUI::MakeExpandMode(SOUI::EM_STRETCH, SOUI::kFilterHigh));
    EXPECT_EQ(Px(20, 0), Argb(255, 15, 15, 0));
    EXPECT_EQ(Px(21, 1), Argb(255, 35, 35, 0));
}

// Each clipped piece of a stretched bitmap is drawn on its own; the pieces
// must add up to exactly the picture drawn in one go, for every filter,
// enlarging and shrinking, with translucent pixels and constant alpha.
TEST_F(BitmapDrawTest, StretchIsTheSameWhateverTheClipSplits)
{
    struct Case {
        int sw, sh;
        CRect dst;
    };
    const Case cases[] = {{5, 4, CRect(3, 2, 40, 25)}, {20, 16, CRect(1, 1, 8, 6)}, {6, 6, CRect(10, 4, 19, 15)}};
    for (const Case& c : cases) {
        std::vector<uint32_t> px(size_t(c.sw) * size_t(c.sh));
        for (size_t i = 0; i < px.size(); ++i) {
            const uint32_t a = 40 + uint32_t(i * 37 % 216);
            px[i] = Argb(a, a * uint32_t(i % 3) / 2, a * uint32_t(i % 5) / 4, a / 2);
        }
        SAutoRefPtr<SOUI::IBitmap> bmp;
        ASSERT_EQ(factory->CreateBitmapFromPixels(&bmp, c.sw, c.sh, px.data()), S_OK);
        for (UINT filter : {SOUI::kFilterNone, SOUI::kFilterLow, SOUI::kFilterHigh}) {
            const UINT mode = SOUI::MakeExpandMode(SOUI::EM_STRETCH, filter);
            NewTarget(48, 32);
            rt->DrawBitmapEx(&c.dst, bmp, nullptr, mode, 200);
            std::vector<uint32_t> whole(48 * 32);
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 48; ++x) whole[size_t(y) * 48 + x] = Px(x, y);
            NewTarget(48, 32);
            const int xs[] = {0, c.dst.left + 2, c.dst.left + c.dst.Width() / 2, 48};
            const int ys[] = {0, c.dst.top + 1, c.dst.top + c.dst.Height() * 2 / 3, 32};
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) {
                    const CRect piece(xs[j], ys[i], xs[j + 1], ys[i + 1]);
                    rt->PushClipRect(&piece);
                    rt->DrawBitmapEx(&c.dst, bmp, nullptr, mode, 200);
                    rt->PopClip();
                }
            int differ = 0;
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 48; ++x) differ += Px(x, y) != whole[size_t(y) * 48 + x];
            EXPECT_EQ(differ, 0) << c.sw << "x" << c.sh << " filter " << filter;
        }
    }
}

TEST_F(BitmapDrawTest, StretchOfASourcePart)
{
    auto bmp = Gradient(4, 4);
    const CRect src(2, 2, 3, 3), dst(0, 0, 5, 5);
    rt->DrawBitmapEx(&dst, bmp, &src, SOUI::EM_STRETCH);
    EXPECT_EQ(Px(0, 0), Argb(255, 30, 30, 0));
    EXPECT_EQ(Px(4, 4), Argb(255, 30, 30, 0));
    EXPECT_EQ(Inked(0, 0, 100, 60), 25);
}

TEST_F(BitmapDrawTest, TileRepeatsFromTheTopLeft)
{
    auto bmp = Gradient(3, 2);
    const CRect dst(10, 10, 18, 15);
    rt->DrawBitmapEx(&dst, bmp, nullptr, SOUI::EM_TILE);
    EXPECT_EQ(Px(10, 10), Argb(255, 10, 10, 0));
    EXPECT_EQ(Px(13, 10), Argb(255, 10, 10, 0));
    EXPECT_EQ(Px(17, 14), Argb(255, 20, 10, 0));  // source (7 % 3, 4 % 2)
    EXPECT_EQ(Inked(0, 0, 100, 60), 8 * 5);
    // Tiling keeps its phase when the clip cuts into the destination.
    const CRect clip(14, 0, 100, 60), dst2(10, 20, 18, 22);
    rt->PushClipRect(&clip);
    rt->DrawBitmapEx(&dst2, bmp, nullptr, SOUI::EM_TILE);
    rt->PopClip();
    EXPECT_EQ(Px(14, 20), Argb(255, 20, 10, 0));
    EXPECT_EQ(Px(13, 20), 0u);
}

TEST_F(BitmapDrawTest, ConstantAlphaScalesTheSource)
{
    std::vector<uint32_t> px = {Argb(255, 200, 100, 0), Argb(128, 128, 0, 0)};
    SAutoRefPtr<SOUI::IBitmap> bmp;
    factory->CreateBitmapFromPixels(&bmp, 2, 1, px.data());
    const CRect dst(0, 0, 2, 1);
    rt->DrawBitmapEx(&dst, bmp, nullptr, SOUI::EM_NULL, 128);
    EXPECT_EQ(Px(0, 0), Argb(128, 100, 50, 0));
    EXPECT_EQ(Px(1, 0), Argb(64, 64, 0, 0));
    // Over an opaque background the result stays opaque.
    const CRect bg(0, 1, 2, 2), dst2(0, 1, 2, 2);
    rt->FillSolidRect(&bg, Kit(0, 0, 255));
    rt->DrawBitmapEx(&dst2, bmp, nullptr, SOUI::EM_NULL, 128);
    EXPECT_EQ(Px(0, 1), Argb(255, 100, 50, 127));
}

// A 9 x 9 frame with 3-pixel borders: corners stay, edges and centre stretch.
TEST_F(BitmapDrawTest, NineGridKeepsCornersAndStretchesTheRest)
{
    auto bmp = Gradient(9, 9);
    const CRect dst(10, 10, 40, 30), margins(3, 3, 3, 3);
    rt->DrawBitmap9Patch(&dst, bmp, nullptr, &margins, SOUI::EM_STRETCH);
    EXPECT_EQ(Px(10, 10), Argb(255, 10, 10, 0));
    EXPECT_EQ(Px(12, 12), Argb(255, 30, 30, 0));  // top-left corner 1 : 1
    EXPECT_EQ(Px(37, 10), Argb(255, 70, 10, 0));  // top-right corner starts at the source's column 6
    EXPECT_EQ(Px(39, 29), Argb(255, 90, 90, 0));
    EXPECT_EQ(Px(10, 27), Argb(255, 10, 70, 0));
    // Top edge: columns 3..5 of the source spread over 24 pixels.
    EXPECT_EQ(Px(13, 10), Argb(255, 40, 10, 0));
    EXPECT_EQ(Px(36, 10), Argb(255, 60, 10, 0));
    // Centre.
    EXPECT_EQ(Green(Px(25, 20)), 50);
    EXPECT_EQ(Inked(0, 0, 100, 60), 30 * 20);

    // Narrower than both borders: the borders share the width.
    NewTarget(20, 20);
    const CRect tiny(0, 0, 4, 9);
    rt->DrawBitmap9Patch(&tiny, bmp, nullptr, &margins, SOUI::EM_STRETCH);
    EXPECT_EQ(Px(0, 0), Argb(255, 10, 10, 0));
    EXPECT_EQ(Px(3, 0), Argb(255, 90, 10, 0));
    EXPECT_EQ(Inked(0, 0, 20, 20), 4 * 9);
}

TEST_F(BitmapDrawTest, NineGridTilesTheEdgesInTileMode)
{
    auto bmp = Gradient(5, 5);
    const CRect dst(0, 0, 12, 5), margins(1, 1, 1, 1);
    rt->DrawBitmap9Patch(&dst, bmp, nullptr, &margins, SOUI::EM_TILE);
    // Source columns 1..3 repeat along the top edge: 1, 2, 3, 1, 2, ...
    EXPECT_EQ(Red(Px(1, 0)), 20);
    EXPECT_EQ(Red(Px(3, 0)), 40);
    EXPECT_EQ(Red(Px(4, 0)), 20);
    EXPECT_EQ(Red(Px(11, 0)), 50);
}

// An icon with its own alpha, and one with an image and a mask.
TEST_F(BitmapDrawTest, IconsWithAlphaOrMask)
{
    void* bits = nullptr;
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, -4, 1, 32, BI_RGB};
    const base::UniqueBitmap color(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    auto* p = static_cast<uint32_t*>(bits);
    for (int i = 0; i < 16; ++i) p[i] = i < 8 ? 0xFF0000FFu : 0x80FF0000u;  // straight alpha: blue, then half red
    std::vector<uint8_t> maskBits(4 * 2, 0x00);
    const base::UniqueBitmap mask(CreateBitmap(4, 4, 1, 1, maskBits.data()));
    ICONINFO ii = {TRUE, 0, 0, mask.get(), color.get()};
    base::UniqueIcon alphaIconOwner(CreateIconIndirect(&ii));
    const HICON alphaIcon = alphaIconOwner.get();
    ASSERT_NE(alphaIcon, nullptr);
    rt->DrawIconEx(0, 0, alphaIcon, 0, 0, DI_NORMAL);
    EXPECT_EQ(Px(0, 0), Argb(255, 0, 0, 255));
    EXPECT_EQ(Px(3, 3), Argb(128, 128, 0, 0));
    EXPECT_EQ(Px(4, 0), 0u);
    rt->DrawIconEx(10, 0, alphaIcon, 8, 8, DI_NORMAL);  // scaled
    EXPECT_EQ(Px(10, 0), Argb(255, 0, 0, 255));
    EXPECT_EQ(Inked(10, 0, 30, 20), 64);
    alphaIconOwner.reset();

    // No alpha in the image: the mask decides (1 = transparent).
    for (int i = 0; i < 16; ++i) p[i] = 0x0000FF00u;
    const uint8_t rows[] = {0xC0, 0, 0xC0, 0, 0x00, 0, 0x00, 0};  // left two columns masked in rows 0-1
    const base::UniqueBitmap mask2(CreateBitmap(4, 4, 1, 1, rows));
    ICONINFO ii2 = {TRUE, 0, 0, mask2.get(), color.get()};
    const base::UniqueIcon maskIconOwner(CreateIconIndirect(&ii2));
    const HICON maskIcon = maskIconOwner.get();
    ASSERT_NE(maskIcon, nullptr);
    rt->DrawIconEx(40, 0, maskIcon, 0, 0, DI_NORMAL);
    EXPECT_EQ(Px(40, 0), 0u);
    EXPECT_EQ(Px(42, 0), Argb(255, 0, 255, 0));
    EXPECT_EQ(Px(40, 2), Argb(255, 0, 255, 0));
    EXPECT_EQ(Inked(40, 0, 44, 4), 12);
}

TEST_F(BitmapDrawTest, BlitsBetweenTargets)
{
    SAutoRefPtr<SOUI::IRenderTarget> layer;
    ASSERT_EQ(factory->CreateRenderTarget(&layer, 10, 10), S_OK);
    const CRect all(0, 0, 10, 10);
    layer->FillSolidRect(&all, Kit(255, 0, 0, 128));
    const CRect bg(0, 0, 100, 60);
    rt->FillSolidRect(&bg, Kit(0, 0, 255));

    const CRect copyTo(0, 0, 20, 20);  // larger than the source: only its part is copied
    rt->BitBlt(&copyTo, layer, 0, 0);
    EXPECT_EQ(Px(5, 5), Argb(128, 128, 0, 0));  // replaced, not blended
    EXPECT_EQ(Px(15, 5), Argb(255, 0, 0, 255));

    const CRect blendTo(30, 0, 40, 10);
    rt->AlphaBlend(&blendTo, layer, &all, 255);
    EXPECT_EQ(Px(35, 5), Argb(255, 128, 0, 127));
    const CRect faded(50, 0, 60, 10);
    rt->AlphaBlend(&faded, layer, &all, 0);
    EXPECT_EQ(Px(55, 5), Argb(255, 0, 0, 255));
}

TEST_F(BitmapDrawTest, BitmapInitAndAccess)
{
    SAutoRefPtr<SOUI::IBitmap> bmp;
    ASSERT_EQ(factory->CreateBitmap(&bmp), S_OK);
    EXPECT_EQ(bmp->Size(), SOUI::CSize(0, 0));
    EXPECT_EQ(bmp->GetPixelBits(), nullptr);
    const CRect dst(0, 0, 10, 10);
    EXPECT_EQ(rt->DrawBitmapEx(&dst, bmp, nullptr, SOUI::EM_STRETCH), S_OK);
    ASSERT_EQ(bmp->Init(3, 2, nullptr), S_OK);
    EXPECT_EQ(bmp->Width(), 3);
    EXPECT_EQ(bmp->Height(), 2);
    EXPECT_NE(bmp->GetBitmap(), nullptr);
    auto* px = static_cast<uint32_t*>(bmp->LockPixelBits());
    EXPECT_EQ(px[5], 0u);
    px[5] = Argb(255, 1, 2, 3);
    bmp->UnlockPixelBits(px);
    rt->DrawBitmap(&dst, bmp, 0, 0);
    EXPECT_EQ(Px(2, 1), Argb(255, 1, 2, 3));
    EXPECT_EQ(bmp->Init(-1, 2, nullptr), E_INVALIDARG);
}

}  // namespace
}  // namespace kittest
