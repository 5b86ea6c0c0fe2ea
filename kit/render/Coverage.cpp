#include "render/Coverage.h"

#include <algorithm>
#include <cmath>

namespace SOUI::pixel {

EllipseShape::EllipseShape(double l, double t, double r, double b)
    : m_cx((l + r) / 2), m_cy((t + b) / 2), m_rx((r - l) / 2), m_ry((b - t) / 2) {}

bool EllipseShape::Span(double y, double& xl, double& xr) const {
    if (m_rx <= 0 || m_ry <= 0) return false;
    const double d = (y - m_cy) / m_ry;
    if (d <= -1 || d >= 1) return false;
    const double half = m_rx * std::sqrt(1 - d * d);
    xl = m_cx - half;
    xr = m_cx + half;
    return true;
}

RoundRectShape::RoundRectShape(double l, double t, double r, double b, double rx, double ry)
    : m_l(l), m_t(t), m_r(r), m_b(b), m_rx(std::min(rx, (r - l) / 2)), m_ry(std::min(ry, (b - t) / 2)) {}

bool RoundRectShape::Span(double y, double& xl, double& xr) const {
    if (y <= m_t || y >= m_b || m_r <= m_l) return false;
    double inset = 0;
    if (m_rx > 0 && m_ry > 0) {
        double d = 0;
        if (y < m_t + m_ry) d = (m_t + m_ry - y) / m_ry;
        else if (y > m_b - m_ry) d = (y - (m_b - m_ry)) / m_ry;
        if (d > 0) inset = m_rx * (1 - std::sqrt(std::max(0.0, 1 - d * d)));
    }
    xl = m_l + inset;
    xr = m_r - inset;
    return xr > xl;
}

bool PolygonShape::Span(double y, double& xl, double& xr) const {
    bool any = false;
    const size_t n = m_pts.size();
    for (size_t i = 0; i < n; ++i) {
        const POINTFLOAT a = m_pts[i], b = m_pts[(i + 1) % n];
        const double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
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

void Accumulate(std::vector<double>& row, int left, double xl, double xr, double weight) {
    const int width = int(row.size());
    xl = std::max(xl, double(left));
    xr = std::min(xr, double(left + width));
    if (xr <= xl) return;
    const int x0 = int(std::floor(xl)), x1 = int(std::ceil(xr));
    for (int x = x0; x < x1; ++x) {
        const double part = std::min(xr, double(x + 1)) - std::max(xl, double(x));
        if (part > 0) row[size_t(x - left)] += part * weight;
    }
}

}  // namespace

void FillShape(const Surface& s, const RECT& rc, const ConvexShape& outer, const ConvexShape* inner, uint32_t pm) {
    constexpr int kRows = 4;
    const int width = rc.right - rc.left;
    if (width <= 0 || pm == 0) return;
    std::vector<double> row(static_cast<size_t>(width));
    for (int y = rc.top; y < rc.bottom; ++y) {
        std::fill(row.begin(), row.end(), 0.0);
        for (int k = 0; k < kRows; ++k) {
            const double sy = y + (k + 0.5) / kRows;
            double xl, xr;
            if (outer.Span(sy, xl, xr)) Accumulate(row, rc.left, xl, xr, 1.0 / kRows);
            if (inner && inner->Span(sy, xl, xr)) Accumulate(row, rc.left, xl, xr, -1.0 / kRows);
        }
        uint32_t* p = s.Row(y);
        for (int x = rc.left; x < rc.right; ++x) {
            const double c = row[size_t(x - rc.left)];
            const int cov = int(std::lround(std::clamp(c, 0.0, 1.0) * 255));
            if (cov == 0) continue;
            p[x] = Over(cov == 255 ? pm : Scale(pm, uint32_t(cov)), p[x]);
        }
    }
}

}  // namespace SOUI::pixel
