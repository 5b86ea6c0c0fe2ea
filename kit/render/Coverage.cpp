/*
 * Turns convex shapes into anti-aliased pixels. A shape answers Span with its left and right edge
 * at one height; RowSpans asks at kRows heights inside a pixel row and works out which pixels are
 * fully covered and which are merely touched. FillShape then fills the covered ones as runs and
 * blends the rest by their coverage. The colour is premultiplied, and rc must already lie inside
 * the surface because it is not clipped to it.
 */
#include "kit/render/Coverage.h"

#include <algorithm>
#include <cmath>

namespace SOUI::pixel {

EllipseShape::EllipseShape(double l, double t, double r, double b)
    : m_cx((l + r) / 2), m_cy((t + b) / 2), m_rx((r - l) / 2), m_ry((b - t) / 2)
{
}

bool EllipseShape::Span(double y, double& xl, double& xr) const
{
    if (m_rx <= 0 || m_ry <= 0) return false;
    const double d = (y - m_cy) / m_ry;
    if (d <= -1 || d >= 1) return false;
    // With centre (10, 5) and radii 10 and 5, y = 8 gives d = 0.6 and half = 10 * 0.8 = 8, so the
    // span runs from 2 to 18.
    const double half = m_rx * std::sqrt(1 - d * d);
    xl = m_cx - half;
    xr = m_cx + half;
    return true;
}

// Radii are capped at half the sides, so opposite corners cannot overlap.
RoundRectShape::RoundRectShape(double l, double t, double r, double b, double rx, double ry)
    : m_l(l), m_t(t), m_r(r), m_b(b), m_rx(std::min(rx, (r - l) / 2)), m_ry(std::min(ry, (b - t) / 2))
{
}

bool RoundRectShape::Span(double y, double& xl, double& xr) const
{
    if (y <= m_t || y >= m_b || m_r <= m_l) return false;
    double inset = 0;
    if (m_rx > 0 && m_ry > 0) {
        double d = 0;
        if (y < m_t + m_ry)
            d = (m_t + m_ry - y) / m_ry;
        else if (y > m_b - m_ry)
            d = (y - (m_b - m_ry)) / m_ry;
        // With both radii 10 and y 4 below the top, d = 0.6 and the inset is 10 * (1 - 0.8) = 2.
        // The max keeps rounding from handing sqrt a negative number.
        if (d > 0) inset = m_rx * (1 - std::sqrt(std::max(0.0, 1 - d * d)));
    }
    xl = m_l + inset;
    xr = m_r - inset;
    return xr > xl;
}

bool PolygonShape::Span(double y, double& xl, double& xr) const
{
    bool any = false;
    const size_t n = m_pts.size();
    for (size_t i = 0; i < n; ++i) {
        const POINTFLOAT a = m_pts[i], b = m_pts[(i + 1) % n];
        const double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
        // Horizontal edges would divide by zero. A vertex shared by two edges may count twice,
        // which min and max absorb.
        if (y < y0 || y > y1 || y0 == y1) continue;
        const double x = a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y);
        if (!any) xl = xr = x;
        xl = std::min(xl, x);
        xr = std::max(xr, x);
        any = true;
    }
    return any && xr > xl;
}

namespace {

constexpr int kRows = 4;

// Where a shape crosses one pixel row, sampled at kRows heights.
struct RowSpans {
    double xl[kRows], xr[kRows];
    bool hit[kRows];
    bool any = false;
    int solidL = 0, solidR = 0;  // pixels [solidL, solidR) are covered at every height
    int boundL = 0, boundR = 0;  // pixels [boundL, boundR) are touched at some height

    // Needs a fresh object, because any left true from an earlier row would keep the first hit
    // from seeding the extremes.
    void Sample(const ConvexShape& shape, int y)
    {
        bool all = true;
        double maxL = 0, minR = 0, minL = 0, maxR = 0;
        for (int k = 0; k < kRows; ++k) {
            hit[k] = shape.Span(y + (k + 0.5) / kRows, xl[k], xr[k]);
            if (!hit[k]) {
                all = false;
                continue;
            }
            if (!any) maxL = minL = xl[k], minR = maxR = xr[k];
            maxL = std::max(maxL, xl[k]), minL = std::min(minL, xl[k]);
            minR = std::min(minR, xr[k]), maxR = std::max(maxR, xr[k]);
            any = true;
        }
        if (!any) return;
        boundL = int(std::floor(minL)), boundR = int(std::ceil(maxR));
        // Left edges from 2.3 to 2.9 and right edges from 7.2 to 7.8 give bounds [2, 8) and solid
        // [3, 7). If one height misses the shape, the solid range stays empty.
        if (all) solidL = int(std::ceil(maxL)), solidR = int(std::floor(minR));
        if (solidR < solidL) solidR = solidL;
    }
    // This row's share of pixel x's coverage at height k.
    double Part(int k, int x) const
    {
        if (!hit[k]) return 0;
        const double part = std::min(xr[k], double(x + 1)) - std::max(xl[k], double(x));
        return part > 0 ? part : 0;
    }
};

}  // namespace

void FillShape(const Surface& s, const RECT& rc, const ConvexShape& outer, const ConvexShape* inner, uint32_t pm)
{
    if (rc.right <= rc.left || pm == 0) return;
    const uint32_t inv = 255 - (pm >> 24);
    for (int y = rc.top; y < rc.bottom; ++y) {
        RowSpans o, in;
        o.Sample(outer, y);
        if (!o.any) continue;
        if (inner) in.Sample(*inner, y);
        // Pixels wholly inside the outer shape and clear of the inner one are
        // filled as a run; pixels wholly inside the inner one are skipped;
        // only the pixels the edges cross get a coverage of their own.
        const int holeL = in.any ? in.boundL : 0, holeR = in.any ? in.boundR : 0;
        const int skipL = in.any ? in.solidL : 0, skipR = in.any ? in.solidR : 0;
        const int x0 = std::max<int>(rc.left, o.boundL), x1 = std::min<int>(rc.right, o.boundR);
        uint32_t* p = s.Row(y);
        for (int x = x0; x < x1;) {
            // The run avoids every pixel the inner shape touches, not just those it covers. Each
            // branch must move x forward, as the loop header does not.
            if (x >= o.solidL && x < o.solidR && !(x >= holeL && x < holeR)) {
                int end = std::min(x1, o.solidR);
                if (holeL > x && holeL < end) end = holeL;
                if (inv == 0) {
                    std::fill(p + x, p + end, pm);
                } else {
                    for (int i = x; i < end; ++i) p[i] = pm + Scale(p[i], inv);
                }
                x = end;
                continue;
            }
            if (x >= skipL && x < skipR) {
                x = skipR;
                continue;
            }
            double c = 0;
            for (int k = 0; k < kRows; ++k) {
                c += o.Part(k, x) * (1.0 / kRows);
                if (in.any) c -= in.Part(k, x) * (1.0 / kRows);
            }
            // Each height weighs a quarter; an outer coverage of 1 less an inner one of 0.5 gives
            // 127.5, rounded to 128. The clamp covers places where the inner shape reaches past
            // the outer.
            const int cov = int(std::lround(std::clamp(c, 0.0, 1.0) * 255));
            if (cov != 0) p[x] = Over(cov == 255 ? pm : Scale(pm, uint32_t(cov)), p[x]);
            ++x;
        }
    }
}

}  // namespace SOUI::pixel
