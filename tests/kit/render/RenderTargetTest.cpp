// Fills, outlines, shapes, the clip stack and the viewport origin, probed on
// the pixels of the surface.
#include <gtest/gtest.h>

#include <vector>

#include "tests/kit/render/RenderFixture.h"
#include "kit/core/SGeometry.h"
#include "base/Handles.h"

using SOUI::CRect;
using SOUI::SAutoRefPtr;

namespace kittest {
namespace {

class RenderTargetTest : public RenderTest {};

TEST_F(RenderTargetTest, NewTargetIsTransparentAndSized)
{
    EXPECT_EQ(rt->GetSize(), SOUI::CSize(100, 60));
    EXPECT_EQ(Inked(0, 0, 100, 60), 0);
    CRect clip;
    rt->GetClipBox(&clip);
    EXPECT_EQ(clip, CRect(0, 0, 100, 60));
}

// Source over in premultiplied space, for opaque and translucent colours
// over transparent, opaque and translucent pixels.
TEST_F(RenderTargetTest, FillCompositesPremultiplied)
{
    struct Case {
        COLORREF below;  // 0: nothing below
        COLORREF fill;
        uint32_t expect;
    } cases[] = {
        {0, Kit(255, 0, 0), Argb(255, 255, 0, 0)},
        {0, Kit(0x33, 0x33, 0x33, 0x88), Argb(0x88, 0x1B, 0x1B, 0x1B)},  // the mask colour #33333388
        {Kit(0, 0, 255), Kit(255, 255, 255, 128), Argb(255, 128, 128, 255)},
        {Kit(0, 0, 0, 128), Kit(255, 0, 0, 128), Argb(192, 128, 0, 0)},
        {Kit(0, 255, 0), 0x00FFFFFF, Argb(255, 0, 255, 0)},  // the invalid colour draws nothing
    };
    // Worked values: 0x33 * 0x88 / 255 is 27, or 0x1B. Half white over blue gives red 128 and blue
    // 128 + 127 = 255. Half red over half black gives alpha 128 + 128 * 127 / 255, rounded to 192.
    // A new target for each case keeps the earlier colours out.
    for (const Case& c : cases) {
        NewTarget(10, 10);
        const CRect all(0, 0, 10, 10);
        if (c.below) rt->FillSolidRect(&all, c.below);
        rt->FillSolidRect(&all, c.fill);
        EXPECT_EQ(Px(5, 5), c.expect) << std::hex << "fill " << c.fill << " over " << c.below;
    }
}

TEST_F(RenderTargetTest, ClearRectReplacesPixels)
{
    const CRect all(0, 0, 100, 60), part(10, 10, 20, 20);
    rt->FillSolidRect(&all, Kit(255, 0, 0));
    // Composited over the red, a fully transparent colour would change nothing, so a zero pixel
    // here proves that the old value was replaced. The probes at x = 9 and x = 20 lie just
    // outside, as the right edge is exclusive.
    rt->ClearRect(&part, Kit(0, 0, 0, 0));
    EXPECT_EQ(Px(15, 15), 0u);
    EXPECT_EQ(Px(9, 15), Argb(255, 255, 0, 0));
    EXPECT_EQ(Px(20, 15), Argb(255, 255, 0, 0));
}

TEST_F(RenderTargetTest, OutlineLiesInsideTheRectangle)
{
    const CRect rc(10, 10, 30, 20);
    // Half-transparent on purpose: a corner composited by two sides would reach alpha 192 instead
    // of 128.
    rt->DrawRectangle(&rc, Kit(0, 0, 0, 128));
    const uint32_t half = Argb(128, 0, 0, 0);
    EXPECT_EQ(Px(10, 10), half);  // corner drawn once, not twice
    EXPECT_EQ(Px(29, 19), half);
    EXPECT_EQ(Px(20, 10), half);  // top row
    EXPECT_EQ(Px(20, 19), half);  // bottom row, one inside
    EXPECT_EQ(Px(10, 15), half);  // left column
    EXPECT_EQ(Px(29, 15), half);  // right column, one inside
    EXPECT_EQ(Px(20, 15), 0u);    // inside untouched
    EXPECT_EQ(Px(30, 15), 0u);
    EXPECT_EQ(Px(20, 20), 0u);
    // Two full rows of 20, and two columns of 8 because their end pixels already belong to the
    // rows.
    EXPECT_EQ(Inked(0, 0, 100, 60), 2 * 20 + 2 * 8);
}

TEST_F(RenderTargetTest, ViewportOriginShiftsDrawingAndClipBox)
{
    rt->SetViewportOrg(POINT{20, 10});
    const CRect rc(0, 0, 5, 5);
    rt->FillSolidRect(&rc, Kit(0, 0, 255));
    EXPECT_EQ(Px(20, 10), Argb(255, 0, 0, 255));
    EXPECT_EQ(Px(19, 10), 0u);
    CRect clip;
    rt->GetClipBox(&clip);
    // The clip box is given in drawing coordinates, so the surface's 0..100 x 0..60 moves back by
    // the origin (20, 10).
    EXPECT_EQ(clip, CRect(-20, -10, 80, 50));
    POINT old;
    // The offset adds to the current origin and hands back the one before it, here (20, 10).
    rt->OffsetViewportOrg(-20, -10, &old);
    EXPECT_EQ(old.x, 20);
    EXPECT_EQ(rt->GetViewportOrg(), SOUI::CPoint(0, 0));
}

TEST_F(RenderTargetTest, ClipStackNestsAndPops)
{
    const CRect all(0, 0, 100, 60);
    const CRect a(10, 10, 50, 50), b(30, 0, 90, 30);
    // SaveClip reports the depth without adding a level, as the failing PopClip after the second
    // call below shows.
    const int depth = rt->SaveClip();
    rt->PushClipRect(&a);
    rt->PushClipRect(&b);  // RGN_AND: 30..50 x 10..30
    CRect box;
    rt->GetClipBox(&box);
    EXPECT_EQ(box, CRect(30, 10, 50, 30));
    rt->FillSolidRect(&all, Kit(255, 0, 0));
    EXPECT_EQ(Inked(0, 0, 100, 60), 20 * 20);
    rt->PopClip();
    rt->GetClipBox(&box);
    EXPECT_EQ(box, a);
    rt->PushClipRect(&b, RGN_DIFF);  // a without b
    // Levels combine with what is already there, so pushing the whole surface does not bring back
    // the part cut out by b.
    rt->PushClipRect(&all);
    rt->ClearRect(&all, Kit(0, 255, 0));
    EXPECT_EQ(Px(15, 15), Argb(255, 0, 255, 0));
    // The red comes from the earlier fill through both clips; ClearRect obeys the clip too and
    // must not wipe it.
    EXPECT_EQ(Px(35, 15), Argb(255, 255, 0, 0));  // inside b: left as it was
    EXPECT_EQ(Px(35, 40), Argb(255, 0, 255, 0));
    // Drops three levels at once: a, the difference and the whole surface.
    rt->RestoreClip(depth);
    EXPECT_EQ(rt->SaveClip(), depth);
    EXPECT_EQ(rt->PopClip(), E_UNEXPECTED);  // the surface level stays
    rt->GetClipBox(&box);
    EXPECT_EQ(box, all);
}

TEST_F(RenderTargetTest, ClipToRoundedRectangleAndEllipseRegions)
{
    SAutoRefPtr<SOUI::IRegion> rgn;
    ASSERT_EQ(factory->CreateRegion(&rgn), S_OK);
    const CRect rc(0, 0, 40, 40);
    rgn->CombineRoundRect(&rc, POINT{10, 10}, RGN_COPY);
    CRect box;
    rgn->GetRgnBox(&box);
    // The bounding box is still the full rectangle, although the corner pixel is outside the
    // region.
    EXPECT_EQ(box, rc);
    EXPECT_FALSE(rgn->PtInRegion(POINT{0, 0}));
    EXPECT_TRUE(rgn->PtInRegion(POINT{20, 0}));
    EXPECT_TRUE(rgn->PtInRegion(POINT{39, 20}));

    rt->SetViewportOrg(POINT{50, 10});
    // The region's coordinates are taken relative to the origin, so its 40 x 40 square lands on
    // 50..90 x 10..50 of the surface.
    rt->PushClipRegion(rgn);
    // The whole surface expressed from the shifted origin, so that only the clip limits the fill.
    const CRect all(-50, -10, 50, 50);
    rt->FillSolidRect(&all, Kit(255, 255, 255));
    EXPECT_EQ(Px(50, 10), 0u);  // the rounded corner is cut off
    EXPECT_EQ(Px(89, 49), 0u);
    EXPECT_NE(Px(70, 30), 0u);  // the middle
    EXPECT_NE(Px(70, 10), 0u);  // the top edge between the corners
    EXPECT_EQ(Px(49, 30), 0u);  // left of the region
    rt->PopClip();

    // A rectangle combined with its inscribed ellipse, as round pictures clip.
    SAutoRefPtr<SOUI::IRegion> circle;
    factory->CreateRegion(&circle);
    const CRect pic(0, 0, 20, 20);
    circle->CombineRect(&pic, RGN_COPY);
    circle->CombineEllipse(&pic, RGN_AND);
    NewTarget(20, 20);
    rt->PushClipRegion(circle);
    rt->FillSolidRect(&pic, Kit(255, 0, 0));
    EXPECT_EQ(Px(0, 0), 0u);
    EXPECT_EQ(Px(19, 19), 0u);
    EXPECT_EQ(Px(10, 10), Argb(255, 255, 0, 0));
    EXPECT_EQ(Px(10, 0), Argb(255, 255, 0, 0));
    CRect clip;
    rt->GetClipBox(&clip);
    // The box of a round clip is the full square, so it cannot tell that the corners are cut off.
    EXPECT_EQ(clip, pic);
}

TEST_F(RenderTargetTest, AntiAliasedShapesKeepTheirOutsideClear)
{
    const CRect rc(10, 10, 50, 50);
    rt->FillRoundRect(&rc, POINT{8, 8}, Kit(0, 0, 255));
    EXPECT_EQ(Px(30, 30), Argb(255, 0, 0, 255));
    EXPECT_EQ(Px(30, 10), Argb(255, 0, 0, 255));  // edge between the corners is whole
    EXPECT_EQ(Px(10, 10), 0u);                    // corner
    EXPECT_EQ(Px(30, 9), 0u);                     // above
    EXPECT_EQ(Px(50, 30), 0u);                    // right of it
    // The corner's arc is centred on (18, 18) with radius 8. The middle of this pixel is about 7.8
    // away, close enough for the arc to cross it.
    const uint32_t edge = Px(12, 12);             // on the arc: partly covered
    EXPECT_GT(edge >> 24, 0u);
    EXPECT_LT(edge >> 24, 255u);
    // In premultiplied form no channel may exceed alpha; a larger blue would mean that coverage
    // scaled alpha but not the colour.
    EXPECT_LE(edge & 0xFF, edge >> 24);  // stays premultiplied

    NewTarget(40, 40);
    const CRect circle(0, 0, 40, 40);
    rt->FillEllipse(&circle, Kit(255, 0, 0, 128));
    EXPECT_EQ(Px(20, 20), Argb(128, 128, 0, 0));
    EXPECT_EQ(Px(1, 1), 0u);
    // Wipes the disc first, so that the clear centre below tests the outline alone.
    rt->ClearRect(&circle, 0);
    rt->DrawEllipse(&circle, Kit(255, 0, 0));
    EXPECT_EQ(Px(20, 20), 0u);
    // Only a lower bound, because a curved one-pixel line may cover its outermost pixels in part.
    EXPECT_GT(Px(20, 0) >> 24, 100u);
    EXPECT_GT(Px(0, 20) >> 24, 100u);
}

TEST_F(RenderTargetTest, ShapesHonourTheClip)
{
    const CRect half(0, 0, 30, 60), rc(10, 10, 50, 50);
    rt->PushClipRect(&half);
    rt->FillEllipse(&rc, Kit(0, 0, 0));
    rt->DrawLine(POINT{0, 55}, POINT{100, 58}, Kit(0, 0, 0), 2);
    rt->PopClip();
    EXPECT_EQ(Inked(30, 0, 100, 60), 0);
    // The left half of a circle of 40 pixels is about 628 pixels and the visible part of the line
    // about 60, so both limits leave ample room for differences at the edges.
    EXPECT_GT(Inked(0, 0, 30, 50), 200);
    EXPECT_GT(Inked(0, 50, 30, 60), 20);
}

TEST_F(RenderTargetTest, StraightLinesCoverWholePixels)
{
    rt->DrawLine(POINT{10, 5}, POINT{20, 5}, Kit(0, 0, 0));
    // A width of 3 is centred on the given column: x = 4, 5 and 6, over rows 10 to 29.
    rt->DrawLine(POINT{5, 10}, POINT{5, 30}, Kit(0, 0, 0), 3);
    EXPECT_EQ(Inked(0, 0, 100, 8), 10);
    EXPECT_EQ(Px(10, 5), Argb(255, 0, 0, 0));
    EXPECT_EQ(Px(20, 5), 0u);  // the end point is left out
    EXPECT_EQ(Inked(0, 8, 100, 60), 3 * 20);
    EXPECT_EQ(Px(4, 10), Argb(255, 0, 0, 0));
    EXPECT_EQ(Px(6, 29), Argb(255, 0, 0, 0));
}

// The clip stack keeps its own rectangle lists; every level must hold
// exactly the pixels GDI's own region arithmetic gives, whatever the mix of
// rectangles, rounded and elliptic regions, combine modes and origins.
TEST_F(RenderTargetTest, ClipLevelsMatchGdiRegionArithmetic)
{
    // One push onto the clip stack. `rc` is relative to `org`, which is set before the push, so
    // the same rectangle can land elsewhere on the surface: 0..20 with origin (3, 2) covers 3..23
    // x 2..22.
    struct Step {
        enum Kind { kRect, kRound, kEllipse } kind;
        CRect rc;
        UINT mode;
        POINT org;
    };
    const std::vector<std::vector<Step>> cases = {
        {{Step::kRect, CRect(5, 5, 60, 50), RGN_AND, {0, 0}}, {Step::kRect, CRect(20, -5, 40, 70), RGN_AND, {0, 0}}},
        {{Step::kRound, CRect(0, 0, 64, 64), RGN_AND, {0, 0}},
         {Step::kRect, CRect(2, 2, 30, 62), RGN_AND, {0, 0}},
         {Step::kRect, CRect(0, 0, 20, 20), RGN_AND, {3, 2}}},
        {{Step::kEllipse, CRect(4, 4, 60, 44), RGN_AND, {0, 0}},
         {Step::kRound, CRect(10, 0, 50, 64), RGN_AND, {0, 0}},
         {Step::kRect, CRect(0, 20, 64, 30), RGN_DIFF, {0, 0}}},
        {{Step::kRect, CRect(0, 0, 20, 20), RGN_AND, {0, 0}},
         {Step::kRect, CRect(30, 30, 70, 70), RGN_OR, {0, 0}},
         {Step::kRound, CRect(0, 0, 64, 64), RGN_AND, {0, 0}}},
        {{Step::kRect, CRect(10, 10, 50, 50), RGN_AND, {0, 0}},
         {Step::kEllipse, CRect(0, 0, 64, 64), RGN_XOR, {0, 0}},
         {Step::kRect, CRect(-10, -10, 100, 100), RGN_COPY, {-20, -20}}},
        {{Step::kRect, CRect(10, 10, 20, 20), RGN_AND, {0, 0}},
         {Step::kRect, CRect(30, 30, 40, 40), RGN_AND, {0, 0}},
         {Step::kRound, CRect(0, 0, 64, 64), RGN_AND, {0, 0}}},  // empty stays empty
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        NewTarget(64, 64);
        // `expect` is the GDI model of the clip and starts as the whole surface, like a new
        // target. `surface` stays unchanged and serves to cut every result back to the bitmap.
        const base::UniqueRegion expectOwner(::CreateRectRgn(0, 0, 64, 64));
        const base::UniqueRegion surfaceOwner(::CreateRectRgn(0, 0, 64, 64));
        const HRGN expect = expectOwner.get();
        const HRGN surface = surfaceOwner.get();
        for (const Step& s : cases[c]) {
            rt->SetViewportOrg(s.org);
            SAutoRefPtr<SOUI::IRegion> rgn;
            factory->CreateRegion(&rgn);
            if (s.kind == Step::kRect)
                rgn->CombineRect(&s.rc, RGN_COPY);
            else if (s.kind == Step::kRound)
                rgn->CombineRoundRect(&s.rc, POINT{10, 10}, RGN_COPY);
            else
                rgn->CombineEllipse(&s.rc, RGN_COPY);
            // CombineRgn needs an existing region to write to. The shape is a copy because it is
            // moved to surface coordinates, while `rgn` itself must stay relative to the origin
            // for the push below.
            const base::UniqueRegion shapeOwner(::CreateRectRgn(0, 0, 0, 0));
            const HRGN shape = shapeOwner.get();
            ::CombineRgn(shape, rgn->GetRegion(), nullptr, RGN_COPY);
            ::OffsetRgn(shape, s.org.x, s.org.y);
            // A copy discards the levels before it instead of combining with them. The cut to the
            // surface afterwards matters for modes that can add area: the last rectangle with
            // origin (-20, -20) spans -30..80 and must come out as 0..64.
            if (s.mode == RGN_COPY)
                ::CombineRgn(expect, shape, nullptr, RGN_COPY);
            else
                ::CombineRgn(expect, expect, shape, int(s.mode));
            ::CombineRgn(expect, expect, surface, RGN_AND);
            // Rectangles go through the rectangle call and the other shapes through the region
            // call, so the sequences mix both ways onto the stack.
            if (s.kind == Step::kRect)
                rt->PushClipRect(&s.rc, s.mode);
            else
                rt->PushClipRegion(rgn, s.mode);
        }
        // The model is in surface coordinates, so the origin must be back at zero before the fill
        // and before the clip box is read.
        rt->SetViewportOrg(POINT{0, 0});
        const CRect all(0, 0, 64, 64);
        rt->FillSolidRect(&all, Kit(255, 0, 0, 128));  // translucent: a pixel drawn twice would show
        int wrong = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const uint32_t want = ::PtInRegion(expect, x, y) ? Argb(128, 128, 0, 0) : 0u;
                // Every wrong pixel is counted, but only the first three of a case are reported in
                // detail, which keeps a badly broken clip from flooding the output.
                if (Px(x, y) != want && wrong++ < 3) ADD_FAILURE() << "case " << c << " at " << x << "," << y;
            }
        EXPECT_EQ(wrong, 0) << "case " << c;
        RECT box, want;
        rt->GetClipBox(&box);
        if (::GetRgnBox(expect, &want) == NULLREGION) want = RECT{};
        // Two empty rectangles count as equal even if their coordinates differ, as the case with
        // disjoint rectangles needs.
        EXPECT_TRUE(::EqualRect(&box, &want) || (::IsRectEmpty(&box) && ::IsRectEmpty(&want))) << "case " << c;
        // The region handed out and the device context's clip are the same set.
        SAutoRefPtr<SOUI::IRegion> got;
        rt->GetClipRegion(&got);
        EXPECT_TRUE(::EqualRgn(got->GetRegion(), expect)) << "case " << c;
        HDC dc = rt->GetDC();
        const base::UniqueRegion dcClip(::CreateRectRgn(0, 0, 0, 0));
        // A result of 1 means that a clip region is set. An empty clip must also give 1, since 0
        // would mean that the device context draws unclipped.
        const int has = ::GetClipRgn(dc, dcClip.get());
        rt->ReleaseDC(dc);
        EXPECT_TRUE(has == 1 && ::EqualRgn(dcClip.get(), expect)) << "case " << c;
    }
}

// An outline drawn in a translucent colour: every pixel is composited once,
// so the straight runs are even and the inside stays untouched.
TEST_F(RenderTargetTest, TranslucentRoundOutlineIsEvenAndHollow)
{
    // With a width of 2 the outline takes rows 4, 5, 42 and 43 and columns 4, 5, 58 and 59. The
    // loops start at 12 and stop well before the far corners, because the radius of 6 bends the
    // line up to 10.
    const CRect rc(4, 4, 60, 44);
    rt->DrawRoundRect(&rc, POINT{6, 6}, Kit(0, 0, 255, 128), 2);
    const uint32_t solid = Argb(128, 0, 0, 128);
    for (int x = 12; x < 52; ++x) {
        EXPECT_EQ(Px(x, 4), solid) << x;
        EXPECT_EQ(Px(x, 5), solid) << x;
        EXPECT_EQ(Px(x, 6), 0u) << x;
        EXPECT_EQ(Px(x, 43), solid) << x;
    }
    for (int y = 12; y < 36; ++y) {
        EXPECT_EQ(Px(4, y), solid) << y;
        EXPECT_EQ(Px(59, y), solid) << y;
        EXPECT_EQ(Px(30, y), 0u) << y;
    }
    // Corners: partial coverage, mirrored on both sides.
    EXPECT_EQ(Px(4, 4), 0u);
    // Mirrored about the middle of the rectangle: 4 + 59 - 5 = 58 across and 4 + 43 - 6 = 41 down.
    EXPECT_EQ(Px(5, 6), Px(58, 6));
    EXPECT_EQ(Px(5, 6), Px(5, 41));
    EXPECT_GT(Px(5, 6) >> 24, 0u);
    EXPECT_LT(Px(5, 6) >> 24, 128u);
}

TEST_F(RenderTargetTest, RegionFillsOnlyItsArea)
{
    SAutoRefPtr<SOUI::IRegion> rgn;
    factory->CreateRegion(&rgn);
    const CRect a(0, 0, 10, 10), b(20, 0, 30, 10);
    // A new region is empty, so the first rectangle is added with RGN_OR; RGN_AND would leave it
    // empty.
    rgn->CombineRect(&a, RGN_OR);
    rgn->CombineRect(&b, RGN_OR);
    EXPECT_FALSE(rgn->IsEmpty());
    rt->FillRegion(rgn, Kit(0, 255, 0));
    EXPECT_EQ(Inked(0, 0, 100, 60), 200);
    EXPECT_EQ(Px(15, 5), 0u);
    SAutoRefPtr<SOUI::IRegion> clip;
    rt->PushClipRegion(rgn);
    rt->GetClipRegion(&clip);
    EXPECT_TRUE(clip->PtInRegion(POINT{25, 5}));
    // The gap lies inside the bounding box of the two squares, so this fails if the clip is kept
    // as just one box.
    EXPECT_FALSE(clip->PtInRegion(POINT{15, 5}));
}

// A device context with the clip and origin applied: AlphaBlend through it
// keeps per-pixel alpha, as the browser control's paint relies on.
TEST_F(RenderTargetTest, DeviceContextCarriesClipAndOrigin)
{
    SAutoRefPtr<SOUI::IRenderTarget> src;
    ASSERT_EQ(factory->CreateRenderTarget(&src, 20, 20), S_OK);
    const CRect srcAll(0, 0, 20, 20);
    src->FillSolidRect(&srcAll, Kit(255, 0, 0, 128));
    HDC srcDc = src->GetDC();

    const CRect clip(0, 0, 10, 60);
    rt->SetViewportOrg(POINT{5, 5});
    // The clip and the origin are set before GetDC, so the device context obtained next has to
    // carry both. On the surface the clip covers 5..15 across and starts at row 5.
    rt->PushClipRect(&clip);
    HDC dc = rt->GetDC();
    ASSERT_NE(dc, nullptr);
    // Constant alpha 255 leaves the source's own alpha in charge, so over transparent pixels the
    // red arrives unchanged at 128.
    BLENDFUNCTION bf = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    EXPECT_TRUE(::AlphaBlend(dc, 0, 0, 20, 20, srcDc, 0, 0, 20, 20, bf));
    rt->ReleaseDC(dc);
    src->ReleaseDC(srcDc);
    rt->PopClip();
    EXPECT_EQ(Px(5, 5), Argb(128, 128, 0, 0));
    EXPECT_EQ(Px(14, 24), Argb(128, 128, 0, 0));
    EXPECT_EQ(Px(15, 10), 0u);  // clipped
    EXPECT_EQ(Px(4, 10), 0u);   // before the origin
    // The 20 x 20 picture loses its right half to the clip and keeps its full height.
    EXPECT_EQ(Inked(0, 0, 100, 60), 10 * 20);
}

TEST_F(RenderTargetTest, ResizeClearsAndResetsTheClip)
{
    const CRect part(0, 0, 5, 5), all(0, 0, 200, 200);
    // A 5 x 5 clip is left on the stack on purpose: if it survived the resize, the last fill would
    // ink 25 pixels instead of 20000.
    rt->PushClipRect(&part);
    rt->FillSolidRect(&all, Kit(1, 2, 3));
    ASSERT_EQ(rt->Resize(SIZE{200, 100}), S_OK);
    EXPECT_EQ(rt->GetSize(), SOUI::CSize(200, 100));
    // Depth 1 is the surface level alone, without the pushed clip.
    EXPECT_EQ(rt->SaveClip(), 1);
    EXPECT_EQ(Inked(0, 0, 200, 100), 0);
    rt->FillSolidRect(&all, Kit(1, 2, 3));
    EXPECT_EQ(Inked(0, 0, 200, 100), 200 * 100);
}

TEST_F(RenderTargetTest, EmptyTargetDrawsNothingAndDoesNotFail)
{
    // There is no pixel to probe here, so the return values are the test: drawing outside an empty
    // surface counts as success, for plain fills, anti-aliased shapes and text alike.
    NewTarget(0, 0);
    EXPECT_EQ(rt->GetSize(), SOUI::CSize(0, 0));
    const CRect rc(0, 0, 10, 10);
    EXPECT_EQ(rt->FillSolidRect(&rc, Kit(0, 0, 0)), S_OK);
    EXPECT_EQ(rt->FillEllipse(&rc, Kit(0, 0, 0)), S_OK);
    RECT text = {0, 0, 10000, 10000};
    EXPECT_EQ(rt->DrawText(L"abc", -1, &text, DT_SINGLELINE), S_OK);
}

}  // namespace
}  // namespace kittest
