#include "kit/controls/SIconWnd.h"

#include "kit/core/SUiContext.h"

namespace SOUI {

SIconWnd::SIconWnd() = default;

// No relayout or redraw from here: the host may be gone already.
SIconWnd::~SIconWnd() = default;

CSize SIconWnd::IconSize(HICON icon)
{
    ICONINFO info{};
    if (!icon || !::GetIconInfo(icon, &info)) return CSize();
    // GetIconInfo hands out copies of both bitmaps.
    const base::UniqueBitmap color(info.hbmColor);
    const base::UniqueBitmap mask(info.hbmMask);
    CSize size;
    BITMAP bm{};
    if (info.hbmColor && ::GetObjectW(info.hbmColor, sizeof(bm), &bm)) {
        size = CSize(bm.bmWidth, bm.bmHeight);
    } else if (info.hbmMask && ::GetObjectW(info.hbmMask, sizeof(bm), &bm)) {
        // A monochrome icon stacks its AND and XOR masks.
        size = CSize(bm.bmWidth, bm.bmHeight / 2);
    }
    return size;
}

void SIconWnd::ReplaceIcon(HICON icon, bool owned)
{
    if (icon == m_theIcon) {
        if (!owned)
            static_cast<void>(m_ownedIcon.release());  // still shown; the caller keeps it alive now
        else if (icon && !m_ownedIcon)
            m_ownedIcon.reset(icon);
        return;
    }
    const CSize before = IconSize(m_theIcon);
    m_ownedIcon.reset(owned ? icon : nullptr);
    m_theIcon = icon;
    if (IconSize(m_theIcon) != before) RequestRelayout();
    Invalidate();
}

void SIconWnd::SetIcon(HICON icon)
{
    ReplaceIcon(icon, false);
}

HRESULT SIconWnd::SetAttribute(const SStringW& name, const SStringW& value, bool loading)
{
    if (name.EqualsNoCase(L"src")) {
        SUiContext* ctx = Context();
        HICON icon = ctx && !value.IsEmpty() ? ctx->LoadIcon(value) : nullptr;
        ReplaceIcon(icon, true);
        // A missing icon leaves the window empty; the layout still loads.
        return S_OK;
    }
    return SWindow::SetAttribute(name, value, loading);
}

CSize SIconWnd::GetDesiredSize(int, int)
{
    return IconSize(m_theIcon);
}

void SIconWnd::OnPaint(IRenderTarget* rt)
{
    if (!rt || !m_theIcon) return;
    const CRect rc = GetClientRect();
    if (rc.IsRectEmpty()) return;
    rt->DrawIconEx(rc.left, rc.top, m_theIcon, rc.Width(), rc.Height(), DI_NORMAL);
}

}  // namespace SOUI
