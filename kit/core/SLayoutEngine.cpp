/*
 * Computes the rectangles of a window's children for four layout kinds, either to place them or to
 * measure the room they need. LayoutChildren moves the children; MeasureChildren runs the same
 * sizing helpers without moving anything and returns an extent. Except for anchors with four
 * positions, children get their size from ChildSize, so a change there affects placing and
 * measuring alike. Linear and grid layouts collect all sizes first and place afterwards, while
 * anchored layout resolves children in sibling order, because a position may refer to the child
 * before. No state is kept between calls.
 */
#include "kit/core/SLayoutEngine.h"

#include "kit/core/SWindow.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace SOUI {

namespace {

// Uses the raw conversion because offsets come through here too: -2dp at 150 % must give -3, where
// ToPixels would take it for a special size and return -2. ChildSize rules out special widths and
// heights with IsFixed before calling this.
int Px(const SLayoutSize& s, int scale)
{
    return s.ToPixelsRaw(scale);
}

bool IsFixed(const SLayoutSize& s)
{
    return !s.IsSpecial();
}

// Limits a content size by maxWidth/maxHeight.
int ClampMax(int v, const SLayoutSize& max, int scale)
{
    // A limit of zero or below, which includes the special sizes, means no limit.
    int m = Px(max, scale);
    return (m > 0 && v > m) ? m : v;
}

// The size of a child from its own size attributes. `availW`/`availH` are
// what "fill the parent" means on each axis (-1 when unknown: then it
// behaves as content size).
// `wrapLimitW` (when >= 0) bounds a content-sized width too: the width of a
// vertical box, in which text wraps rather than runs past the box.
CSize ChildSize(SWindow* c, int availW, int availH, int wrapLimitW = -1)
{
    const SLayoutParam& lp = c->GetLayoutParam();
    int scale = c->GetScale();
    // -1 marks an axis that still has to be measured. Fixed and filled lengths are not cut by
    // maxWidth or maxHeight, which apply to measured sizes only.
    int w = -1, h = -1;
    if (IsFixed(lp.width))
        w = Px(lp.width, scale);
    else if (lp.width.IsMatchParent() && availW >= 0)
        w = availW;
    if (IsFixed(lp.height))
        h = Px(lp.height, scale);
    else if (lp.height.IsMatchParent() && availH >= 0)
        h = availH;
    if (w < 0 || h < 0) {
        // A width that is already known is passed on as the limit, so that the content height is
        // measured for that width. Otherwise a positive maxWidth is the limit, or -1 for none.
        int limitW = w >= 0 ? w : Px(lp.maxWidth, scale) > 0 ? Px(lp.maxWidth, scale) : -1;
        // The tighter bound wins: maxWidth 300 in a box of 200 measures the child with 200.
        if (w < 0 && wrapLimitW >= 0 && (limitW < 0 || wrapLimitW < limitW)) limitW = wrapLimitW;
        CSize d = c->GetDesiredSize(limitW, h >= 0 ? h : -1);
        if (w < 0) {
            // The bounds are applied again to the answer, so the width keeps to them whatever
            // GetDesiredSize returns: 250 under a wrap limit of 200 becomes 200.
            w = ClampMax(d.cx, lp.maxWidth, scale);
            if (wrapLimitW >= 0) w = std::min(w, wrapLimitW);
        }
        if (h < 0) h = ClampMax(d.cy, lp.maxHeight, scale);
    }
    return CSize(std::max(0, w), std::max(0, h));
}

// ---- anchored layout ----

struct AxisRefs {
    // Whether a position depends only on the near edge and earlier siblings,
    // so that it counts towards a content-sized parent.
    static bool NearOnly(PosRef r)
    {
        // The other references are left out because their results move with the parent's far edge.
        return r == PosRef::ParentNear || r == PosRef::PrevFar || r == PosRef::PrevNear || r == PosRef::Size;
    }
};

// Turns one position into a coordinate on a single axis; the caller passes left and right, or top
// and bottom, as the edges. Offsets from the far edge count inwards: 10 from a far edge at 200
// gives 190.
int Resolve(const SPosItem& item, int nearEdge, int farEdge, bool hasPrev, int prevNear, int prevFar, int scale)
{
    int v = Px(item.offset, scale);
    switch (item.ref) {
    case PosRef::ParentNear:
        return nearEdge + v;
    case PosRef::ParentFar:
        return farEdge - v;
    case PosRef::Center:
        return (nearEdge + farEdge) / 2 + v;
    case PosRef::Percent:
        // The number itself is the percentage, whatever its unit and the scale: 25 between edges
        // 10 and 210 gives 60.
        return nearEdge + int((farEdge - nearEdge) * double(item.offset.fSize) / 100.0);
    case PosRef::PrevFar:
        // The first child has no earlier sibling and measures from the near edge instead.
        return (hasPrev ? prevFar : nearEdge) + v;
    case PosRef::PrevNear:
        return (hasPrev ? prevNear : nearEdge) + v;
    // Next siblings are placed after this one: measure from the far edge.
    case PosRef::NextNear:
    case PosRef::NextFar:
        return farEdge - v;
    case PosRef::Size:
        return v;
    }
    return nearEdge;
}

// Works out a child's rectangle without moving it, so that placing and measuring share the same
// rules. Four positions give the edges directly, and the width and height attributes are then not
// consulted; otherwise the positions give only the starting point and ChildSize gives the size.
CRect AnchorRect(SWindow* c, const CRect& p, bool hasPrev, const CRect& prev)
{
    const SLayoutParam& lp = c->GetLayoutParam();
    const SPosSpec& pos = lp.pos;
    int scale = c->GetScale();
    auto X = [&](const SPosItem& it) { return Resolve(it, p.left, p.right, hasPrev, prev.left, prev.right, scale); };
    auto Y = [&](const SPosItem& it) { return Resolve(it, p.top, p.bottom, hasPrev, prev.top, prev.bottom, scale); };
    if (pos.count == 4) {
        int l = X(pos.items[0]), t = Y(pos.items[1]);
        // A Size item is a length from the near edge just found: left 20 with size 100 gives right
        // 120.
        int r = pos.items[2].ref == PosRef::Size ? l + Px(pos.items[2].offset, scale) : X(pos.items[2]);
        int b = pos.items[3].ref == PosRef::Size ? t + Px(pos.items[3].offset, scale) : Y(pos.items[3]);
        // A far edge that lies before the near one gives an empty rectangle at the near edge, not
        // an inverted one.
        return CRect(l, t, std::max(l, r), std::max(t, b));
    }
    int x = p.left, y = p.top;
    if (pos.count == 2) x = X(pos.items[0]), y = Y(pos.items[1]);
    // Filling the parent means the room from the child's own start to the far edge: starting at 30
    // in a parent that ends at 200 leaves 170.
    CSize sz = ChildSize(c, std::max(0, int(p.right - x)), std::max(0, int(p.bottom - y)));
    // The offsets are fractions of the final size, so they can only be applied after ChildSize:
    // -0.5 with a width of 80 moves the child 40 to the left, centring it on its point.
    x += int(std::lround(lp.offsetX * sz.cx));
    y += int(std::lround(lp.offsetY * sz.cy));
    return CRect(x, y, x + sz.cx, y + sz.cy);
}

// Collapsed children are placed as well and serve as `prev` for the next child, so references to
// the previous sibling do not skip them.
void LayoutAnchor(SWindow* parent, const CRect& p)
{
    bool hasPrev = false;
    CRect prev;
    for (SWindow* c = parent->GetFirstChild(); c; c = c->GetNextSibling()) {
        CRect rc = AnchorRect(c, p, hasPrev, prev);
        c->Move(rc);
        prev = rc;
        hasPrev = true;
    }
}

CSize MeasureAnchor(SWindow* parent, int wid, int hei)
{
    // The trial rectangle starts at 0, so right and bottom edges can be read as extents. An
    // unknown size gives it zero length.
    CRect p(0, 0, std::max(0, wid), std::max(0, hei));
    bool hasPrev = false;
    CRect prev;
    int maxX = 0, maxY = 0;
    for (SWindow* c = parent->GetFirstChild(); c; c = c->GetNextSibling()) {
        const SLayoutParam& lp = c->GetLayoutParam();
        CRect rc = AnchorRect(c, p, hasPrev, prev);
        // Set before the collapsed test to keep the chain of references the same as in
        // LayoutAnchor: a collapsed child still anchors the next one but adds no extent itself.
        prev = rc;
        hasPrev = true;
        if (c->IsCollapsed()) continue;
        const SPosSpec& pos = lp.pos;
        // An axis counts by its edge only if the start, and with four positions also the end, does
        // not depend on the parent's far edge.
        bool nearX = pos.count == 0 ||
            (AxisRefs::NearOnly(pos.items[0].ref) && (pos.count == 2 || AxisRefs::NearOnly(pos.items[2].ref)));
        bool nearY = pos.count == 0 ||
            (AxisRefs::NearOnly(pos.items[1].ref) && (pos.count == 2 || AxisRefs::NearOnly(pos.items[3].ref)));
        // A child that fills the parent follows it rather than sizing it.
        if (nearX && !(pos.count != 4 && lp.width.IsMatchParent() && wid < 0))
            maxX = std::max(maxX, int(rc.right));
        else if (wid < 0 && pos.count != 4)
            maxX = std::max(maxX, int(ChildSize(c, -1, -1).cx));
        // As for the width above: when the parent's height is unknown, a child that is centred,
        // far-aligned or filling still asks for its own height, unless it has four positions.
        if (nearY && !(pos.count != 4 && lp.height.IsMatchParent() && hei < 0))
            maxY = std::max(maxY, int(rc.bottom));
        else if (hei < 0 && pos.count != 4)
            maxY = std::max(maxY, int(ChildSize(c, -1, -1).cy));
    }
    return CSize(maxX, maxY);
}

// ---- linear layout ----

struct LinearItem {
    SWindow* wnd;
    // Margins in pixels: left, top, right, bottom. The two sizes below do not include them.
    int ext[4];
    int mainSize;
    int crossSize;
    float weight;
};

// First step of both placing and measuring: sizes the children that are not collapsed, along the
// box (main) and across it (cross). A `crossAvail` of -1 means unknown.
void CollectLinear(SWindow* parent, bool horz, int mainAvail, int crossAvail, std::vector<LinearItem>* items)
{
    for (SWindow* c = parent->GetFirstChild(); c; c = c->GetNextSibling()) {
        if (c->IsCollapsed()) continue;
        const SLayoutParam& lp = c->GetLayoutParam();
        int scale = c->GetScale();
        LinearItem it{
            c,
            {Px(lp.extend[0], scale), Px(lp.extend[1], scale), Px(lp.extend[2], scale), Px(lp.extend[3], scale)},
            0,
            0,
            lp.weight};
        int crossExt = horz ? it.ext[1] + it.ext[3] : it.ext[0] + it.ext[2];
        const SLayoutSize& mainLen = horz ? lp.width : lp.height;
        // Margins come off before a child may fill the cross axis: 100 with margins of 10 and 10
        // leaves 80.
        int crossFill = crossAvail >= 0 ? std::max(0, crossAvail - crossExt) : -1;
        // Fill on the main axis is a share of what is left, like a weight.
        if (mainLen.IsMatchParent() && it.weight <= 0) it.weight = 1;
        // A child that fills the main axis starts at 0, so its length comes wholly from its
        // weighted share later. The vertical box passes `crossFill` a second time as the wrap
        // limit, which keeps content-sized widths inside the box.
        CSize sz = horz ? ChildSize(c, mainLen.IsMatchParent() ? 0 : -1, crossFill)
                        : ChildSize(c, crossFill, mainLen.IsMatchParent() ? 0 : -1, crossFill);
        it.mainSize = horz ? sz.cx : sz.cy;
        it.crossSize = horz ? sz.cy : sz.cx;
        items->push_back(it);
    }
    (void)mainAvail;
}

// Totals sizes, margins and intervals first, because the weights can only share out what is left
// after all children are known; then walks the items again to place them.
void LayoutLinear(SWindow* parent, const CRect& p, bool horz)
{
    const SLayoutSpec& box = parent->GetLayoutSpec();
    int scale = parent->GetScale();
    int mainAvail = horz ? p.Width() : p.Height();
    int crossAvail = horz ? p.Height() : p.Width();
    std::vector<LinearItem> items;
    CollectLinear(parent, horz, mainAvail, crossAvail, &items);
    int interval = Px(box.interval, scale);
    int used = 0;
    float weights = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& it = items[i];
        used += it.mainSize + (horz ? it.ext[0] + it.ext[2] : it.ext[1] + it.ext[3]);
        if (i) used += interval;
        if (it.weight > 0) weights += it.weight;
    }
    // Children that need more than the box has are not shrunk: the remainder is 0, and they run
    // past the far edge.
    int remaining = std::max(0, mainAvail - used);
    if (weights > 0) {
        int given = 0;
        float seen = 0;
        for (auto& it : items) {
            if (it.weight <= 0) continue;
            seen += it.weight;
            // Cumulative rounding: the shares add up to exactly `remaining`.
            int upto = int(remaining * (seen / weights) + 0.5f);
            // With 100 pixels over three weights of 1, `upto` runs 33, 67, 100, so the children
            // gain 33, 34 and 33.
            it.mainSize += upto - given;
            given = upto;
        }
    }
    int cursor = horz ? p.left : p.top;
    // Collapsed children are not in `items` and would otherwise keep their former rectangle.
    for (SWindow* c = parent->GetFirstChild(); c; c = c->GetNextSibling())
        if (c->IsCollapsed()) c->Move(CRect());
    for (auto& it : items) {
        int nearExt = horz ? it.ext[0] : it.ext[1], farExt = horz ? it.ext[2] : it.ext[3];
        int crossNear = horz ? it.ext[1] : it.ext[0], crossFar = horz ? it.ext[3] : it.ext[2];
        int cross = crossAvail - crossNear - crossFar;
        const SLayoutParam& lp = it.wnd->GetLayoutParam();
        const SLayoutSize& crossLen = horz ? lp.height : lp.width;
        int cs = it.crossSize;
        Gravity g = box.gravity;
        // Gravity Fill stretches every child, even one with a fixed cross size.
        if (crossLen.IsMatchParent() || g == Gravity::Fill) cs = std::max(0, cross);
        int crossPos = horz ? p.top + crossNear : p.left + crossNear;
        // With 100 free across and a child of 40, centre shifts it by 30 and far by 60.
        if (g == Gravity::Center)
            crossPos += (cross - cs) / 2;
        else if (g == Gravity::Far)
            crossPos += cross - cs;
        cursor += nearExt;
        CRect rc = horz ? CRect(cursor, crossPos, cursor + it.mainSize, crossPos + cs)
                        : CRect(crossPos, cursor, crossPos + cs, cursor + it.mainSize);
        it.wnd->Move(rc);
        cursor += it.mainSize + farExt + interval;
    }
}

// Weights add nothing here, as there is no remainder to share: a weighted child counts with its
// base size, and one that fills the main axis only with its margins.
CSize MeasureLinear(SWindow* parent, int wid, int hei, bool horz)
{
    const SLayoutSpec& box = parent->GetLayoutSpec();
    std::vector<LinearItem> items;
    CollectLinear(parent, horz, horz ? wid : hei, horz ? hei : wid, &items);
    int interval = Px(box.interval, parent->GetScale());
    int main = 0, cross = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& it = items[i];
        main += it.mainSize + (horz ? it.ext[0] + it.ext[2] : it.ext[1] + it.ext[3]);
        if (i) main += interval;
        cross = std::max(cross, it.crossSize + (horz ? it.ext[1] + it.ext[3] : it.ext[0] + it.ext[2]));
    }
    return horz ? CSize(main, cross) : CSize(cross, main);
}

// ---- grid layout ----

struct GridPlan {
    std::vector<SWindow*> cells;
    // Runs parallel to `cells`: entry i belongs to row i / cols and column i % cols.
    std::vector<CSize> sizes;
    std::vector<int> colW, rowH;
    int cols = 1, xi = 0, yi = 0;
};

// Sizes the visible cells and derives the column widths and row heights that LayoutGrid and
// MeasureGrid both use. A negative `wid` means unknown, and each column is then as wide as its
// widest child.
GridPlan PlanGrid(SWindow* parent, int wid)
{
    const SLayoutSpec& box = parent->GetLayoutSpec();
    int scale = parent->GetScale();
    GridPlan g;
    // At least one column, since the count is a divisor below.
    g.cols = std::max(1, box.columnCount);
    g.xi = Px(box.xInterval, scale);
    g.yi = Px(box.yInterval, scale);
    for (SWindow* c = parent->GetFirstChild(); c; c = c->GetNextSibling())
        if (!c->IsCollapsed()) g.cells.push_back(c);
    // A width of 320 with three columns and gaps of 10 gives 100 each. Pixels lost in the division
    // stay free at the right.
    int equalW = wid >= 0 ? std::max(0, (wid - (g.cols - 1) * g.xi) / g.cols) : -1;
    for (SWindow* c : g.cells) g.sizes.push_back(ChildSize(c, equalW, -1));
    g.colW.assign(size_t(g.cols), 0);
    // Rounds up so that a partly filled last row counts: 7 cells in 3 columns make 3 rows.
    size_t rows = (g.cells.size() + size_t(g.cols) - 1) / size_t(g.cols);
    g.rowH.assign(rows, 0);
    for (size_t i = 0; i < g.cells.size(); ++i) {
        size_t col = i % size_t(g.cols), row = i / size_t(g.cols);
        g.colW[col] = std::max(g.colW[col], int(g.sizes[i].cx));
        g.rowH[row] = std::max(g.rowH[row], int(g.sizes[i].cy));
    }
    // With a known width the columns share it equally.
    if (equalW >= 0)
        for (auto& w : g.colW) w = equalW;
    return g;
}

// Places a length within a cell on one axis: 40 in a cell of 100 starts at 30 for centre and at 60
// for far. A child larger than its cell is not cut and overlaps the neighbouring space.
void PlaceInCell(Gravity g, int cellPos, int cellLen, int ownLen, int* pos, int* len)
{
    if (g == Gravity::Fill)
        *pos = cellPos, *len = cellLen;
    else if (g == Gravity::Center)
        *pos = cellPos + (cellLen - ownLen) / 2, *len = ownLen;
    else if (g == Gravity::Far)
        *pos = cellPos + cellLen - ownLen, *len = ownLen;
    else
        *pos = cellPos, *len = ownLen;
}

void LayoutGrid(SWindow* parent, const CRect& p)
{
    const SLayoutSpec& box = parent->GetLayoutSpec();
    GridPlan g = PlanGrid(parent, p.Width());
    for (SWindow* c = parent->GetFirstChild(); c; c = c->GetNextSibling())
        if (c->IsCollapsed()) c->Move(CRect());
    int y = p.top;
    for (size_t row = 0; row < g.rowH.size(); ++row) {
        int x = p.left;
        for (size_t col = 0; col < size_t(g.cols); ++col) {
            size_t i = row * size_t(g.cols) + col;
            // Only the last row can run out of cells.
            if (i >= g.cells.size()) break;
            int cx, w, cy, h;
            PlaceInCell(box.xGravity, x, g.colW[col], g.sizes[i].cx, &cx, &w);
            PlaceInCell(box.yGravity, y, g.rowH[row], g.sizes[i].cy, &cy, &h);
            g.cells[i]->Move(CRect(cx, cy, cx + w, cy + h));
            // Advances by the column's width, not the child's, to keep the columns aligned across
            // rows.
            x += g.colW[col] + g.xi;
        }
        y += g.rowH[row] + g.yi;
    }
}

CSize MeasureGrid(SWindow* parent, int wid)
{
    GridPlan g = PlanGrid(parent, wid);
    int w = 0, h = 0;
    // Columns without a cell count too, along with the gaps between them.
    for (size_t i = 0; i < g.colW.size(); ++i) w += g.colW[i] + (i ? g.xi : 0);
    for (size_t i = 0; i < g.rowH.size(); ++i) h += g.rowH[i] + (i ? g.yi : 0);
    return CSize(w, h);
}

}  // namespace

// The rectangle is taken once, before any child moves, and all placing is relative to it.
void SLayoutEngine::LayoutChildren(SWindow* parent)
{
    CRect p = parent->GetChildrenLayoutRect();
    switch (parent->GetLayoutSpec().kind) {
    case LayoutKind::Anchor:
        LayoutAnchor(parent, p);
        break;
    case LayoutKind::HBox:
        LayoutLinear(parent, p, true);
        break;
    case LayoutKind::VBox:
        LayoutLinear(parent, p, false);
        break;
    case LayoutKind::Grid:
        LayoutGrid(parent, p);
        break;
    }
}

// The grid ignores `hei`, because its row heights come from the children alone.
CSize SLayoutEngine::MeasureChildren(SWindow* parent, int wid, int hei)
{
    switch (parent->GetLayoutSpec().kind) {
    case LayoutKind::Anchor:
        return MeasureAnchor(parent, wid, hei);
    case LayoutKind::HBox:
        return MeasureLinear(parent, wid, hei, true);
    case LayoutKind::VBox:
        return MeasureLinear(parent, wid, hei, false);
    case LayoutKind::Grid:
        return MeasureGrid(parent, wid);
    }
    return CSize();
}

}  // namespace SOUI
