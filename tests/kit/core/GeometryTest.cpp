/*
 * Checks rectangle arithmetic against fixed numbers and, for intersection and union, against
 * user32 on the same input. The first test changes one rectangle step by step, so each expectation
 * builds on the result before it.
 */
#include "kit/core/SGeometry.h"

#include <gtest/gtest.h>

using namespace SOUI;

TEST(Geometry, RectBasics)
{
    CRect rc(10, 20, 110, 70);
    EXPECT_EQ(100, rc.Width());
    EXPECT_EQ(50, rc.Height());
    EXPECT_EQ(CPoint(60, 45), rc.CenterPoint());
    EXPECT_TRUE(rc.PtInRect(CPoint(10, 20)));
    EXPECT_FALSE(rc.PtInRect(CPoint(110, 20)));  // right and bottom are outside
    rc.DeflateRect(7, 7);
    EXPECT_EQ(CRect(17, 27, 103, 63), rc);
    // Each side moves out by its own amount: 17 - 1, 27 - 2, 103 + 3, 63 + 4.
    rc.InflateRect(CRect(1, 2, 3, 4));
    EXPECT_EQ(CRect(16, 25, 106, 67), rc);
    rc.MoveToXY(0, 0);
    EXPECT_EQ(CRect(0, 0, 90, 42), rc);
    // Half of what is left over goes on each side: (1000 - 120) / 2 = 440 and (670 - 36) / 2 =
    // 317.
    EXPECT_EQ(CRect(440, 317, 560, 353), CRect(0, 0, 1000, 670).CenterRect(CSize(120, 36)));
}

TEST(Geometry, IntersectAndUnionLikeUser32)
{
    struct Case {
        CRect a, b, inter, uni;
        bool overlaps;
    } cases[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}, {0, 0, 20, 20}, true},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {}, {0, 0, 20, 10}, false},  // touching edges
        {{0, 0, 10, 10}, {3, 3, 3, 8}, {}, {0, 0, 10, 10}, false},     // empty input
        {{0, 0, 0, 0}, {0, 0, 0, 0}, {}, {}, false},
    };
    for (const auto& c : cases) {
        CRect i, u;
        EXPECT_EQ(c.overlaps, i.IntersectRect(c.a, c.b));
        EXPECT_EQ(c.inter, i);
        EXPECT_TRUE(i.IsRectNull() || c.overlaps);
        u.UnionRect(c.a, c.b);
        EXPECT_EQ(c.uni, u);
        // Our arithmetic must agree with user32's.
        RECT wi, wu;
        EXPECT_EQ(c.overlaps, bool(::IntersectRect(&wi, &c.a, &c.b)));
        EXPECT_EQ(c.inter, CRect(wi));
        ::UnionRect(&wu, &c.a, &c.b);
        EXPECT_EQ(c.uni, CRect(wu));
    }
}
