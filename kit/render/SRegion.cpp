#include "kit/render/SRegion.h"

namespace SOUI {

SRegion::SRegion() : m_rgn(::CreateRectRgn(0, 0, 0, 0))
{
}

SRegion::~SRegion() = default;

void SRegion::CombineWith(HRGN shape, int mode)
{
    const base::UniqueRegion owned(shape);  // the shape is given to this call
    if (!shape) return;
    if (mode == RGN_COPY)
        ::CombineRgn(m_rgn.get(), shape, nullptr, RGN_COPY);
    else
        ::CombineRgn(m_rgn.get(), m_rgn.get(), shape, mode);
}

void SRegion::CombineRect(LPCRECT rc, int mode)
{
    CombineWith(::CreateRectRgnIndirect(rc), mode);
}

void SRegion::CombineRoundRect(LPCRECT rc, POINT radius, int mode)
{
    // CreateRoundRectRgn takes the corner ellipse's width and height, and
    // leaves out the right and bottom edges one pixel more than RECT does.
    CombineWith(::CreateRoundRectRgn(rc->left, rc->top, rc->right + 1, rc->bottom + 1, radius.x * 2, radius.y * 2),
                mode);
}

void SRegion::CombineEllipse(LPCRECT rc, int mode)
{
    // The same one-pixel shortfall as CreateRoundRectRgn's.
    CombineWith(::CreateEllipticRgn(rc->left, rc->top, rc->right + 1, rc->bottom + 1), mode);
}

void SRegion::CombineRgn(const IRegion* other, int mode)
{
    if (!other) return;
    if (mode == RGN_COPY)
        ::CombineRgn(m_rgn.get(), other->GetRegion(), nullptr, RGN_COPY);
    else
        ::CombineRgn(m_rgn.get(), m_rgn.get(), other->GetRegion(), mode);
}

bool SRegion::PtInRegion(POINT pt) const
{
    return ::PtInRegion(m_rgn.get(), pt.x, pt.y) != FALSE;
}

bool SRegion::RectInRegion(LPCRECT rc) const
{
    return ::RectInRegion(m_rgn.get(), rc) != FALSE;
}

void SRegion::GetRgnBox(LPRECT rc) const
{
    ::GetRgnBox(m_rgn.get(), rc);
}

bool SRegion::IsEmpty() const
{
    RECT rc;
    return ::GetRgnBox(m_rgn.get(), &rc) == NULLREGION;
}

void SRegion::Offset(POINT pt)
{
    ::OffsetRgn(m_rgn.get(), pt.x, pt.y);
}

void SRegion::Clear()
{
    ::SetRectRgn(m_rgn.get(), 0, 0, 0, 0);
}

}  // namespace SOUI
