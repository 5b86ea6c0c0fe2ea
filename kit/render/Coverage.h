// Anti-aliased convex shapes, rasterised here rather than by GDI+, whose
// Wine build draws shapes into bitmaps without anti-aliasing and shifted by
// half a pixel. Coverage is exact across a row and sampled at four heights
// in each pixel; pixel (x, y) covers [x, x + 1) x [y, y + 1).
#pragma once

#include <windows.h>

#include <vector>

#include "kit/render/PixelOps.h"

namespace SOUI::pixel {

// A convex shape: the extent of its intersection with the horizontal line
// at height y, if any.
class ConvexShape {
public:
    virtual ~ConvexShape() = default;
    virtual bool Span(double y, double& xl, double& xr) const = 0;
};

class EllipseShape : public ConvexShape {
public:
    // The ellipse inscribed in the rectangle (l, t, r, b).
    EllipseShape(double l, double t, double r, double b);
    bool Span(double y, double& xl, double& xr) const override;

private:
    double m_cx, m_cy, m_rx, m_ry;
};

class RoundRectShape : public ConvexShape {
public:
    RoundRectShape(double l, double t, double r, double b, double rx, double ry);
    bool Span(double y, double& xl, double& xr) const override;

private:
    double m_l, m_t, m_r, m_b, m_rx, m_ry;
};

class PolygonShape : public ConvexShape {
public:
    explicit PolygonShape(std::vector<POINTFLOAT> points) : m_pts(std::move(points)) {}
    bool Span(double y, double& xl, double& xr) const override;

private:
    std::vector<POINTFLOAT> m_pts;
};

// Fills `rc` (device pixels) with the colour through the coverage of
// `outer`, less that of `inner` when given (an outline).
void FillShape(const Surface& s, const RECT& rc, const ConvexShape& outer, const ConvexShape* inner, uint32_t pm);

}  // namespace SOUI::pixel
