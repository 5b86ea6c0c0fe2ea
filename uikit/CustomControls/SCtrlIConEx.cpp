/*
 * Keeps an icon's resource name and its size at 100 % scale, and loads the icon anew whenever the
 * scale changes. LoadScaled fills both from "src2", OnScaleChanged works out the new pixel size,
 * and ReloadAt swaps the icon and records its bitmap size for painting. An empty resource name
 * switches the reloading off.
 */
#include "uikit/CustomControls/SCtrlIConEx.h"

#include <cmath>

#include "kit/core/SUiContext.h"

namespace SOUI {
namespace {

int ScaledPixels(int logical, int scale)
{
    // Rounds to the nearest pixel, halves upwards: 15 at 150 % is 22.5 and gives 23.
    return int(std::floor(logical * scale / 100.0 + 0.5));
}

}  // namespace

SCtrlIConEx::SCtrlIConEx() = default;

// The base destroys the icon it was given as owned: every "src2" icon.
SCtrlIConEx::~SCtrlIConEx() = default;

HRESULT SCtrlIConEx::SetAttribute(const SStringW& name, const SStringW& value, bool loading)
{
    if (name.EqualsNoCase(L"src")) {
        // A pixel-sized icon that no scale change reloads.
        m_strResName.Empty();
        // With a zero size FitIcon returns the whole window rectangle, so a "src" icon is drawn to
        // fill it.
        m_bmpSize = CSize();
        SIconWnd::SetAttribute(name, value, loading);
        return S_FALSE;
    }
    if (name.EqualsNoCase(L"src2")) {
        LoadScaled(value);
        return S_FALSE;
    }
    return SIconWnd::SetAttribute(name, value, loading);
}

void SCtrlIConEx::ReloadAt(int pixels)
{
    SUiContext* ctx = Context();
    SStringW id = m_strResName;
    // Zero asks for the resource by its bare name, without a size suffix.
    if (pixels > 0) {
        id.AppendFormat(L":%d", pixels);
    }
    HICON icon = ctx && !m_strResName.IsEmpty() ? ctx->LoadIcon(id) : nullptr;
    // Owned: the base destroys it when it is replaced and with the window.
    ReplaceIcon(icon, true);
    m_bmpSize = IconSize(icon);
}

void SCtrlIConEx::LoadScaled(const SStringW& value)
{
    const int colon = value.Find(L':');
    m_strResName = colon < 0 ? value : value.Left(colon);
    const int scale = GetScale() > 0 ? GetScale() : 100;
    if (colon >= 0) {
        // "NAME:16" at 125 % loads "NAME:20".
        m_nLogicalSize = ParseInt(value.Mid(colon + 1).view());
        ReloadAt(ScaledPixels(m_nLogicalSize, scale));
    } else {
        ReloadAt(0);
        // Without a given size the loaded icon supplies it, so loading comes first: 40 px wide at
        // 125 % makes 32, and a change to 150 % then asks for 48.
        m_nLogicalSize = int(IconSize(m_theIcon).cx * 100.0 / scale + 0.5);
    }
}

void SCtrlIConEx::OnScaleChanged(int scale)
{
    if (!m_strResName.IsEmpty()) ReloadAt(ScaledPixels(m_nLogicalSize, scale));
    SIconWnd::OnScaleChanged(scale);
}

CRect SCtrlIConEx::FitIcon(const CRect& rc, CSize bmp)
{
    const int W = rc.Width(), H = rc.Height();
    // Also guards the division below against a zero height.
    if (bmp.cx < 1 || bmp.cy < 1) return rc;
    const float r = float(bmp.cx) / float(bmp.cy);
    int w, h;
    if (bmp.cx >= bmp.cy) {
        // The longer side is limited to the window and never enlarged; the other follows the
        // ratio. A 64x32 icon in a 40x40 window becomes 40x20, placed 10 px down.
        w = std::min<int>(bmp.cx, W);
        h = int(float(w) / r);
    } else {
        h = std::min<int>(bmp.cy, H);
        w = int(float(h) * r);
    }
    const int x = rc.left + (W - w) / 2, y = rc.top + (H - h) / 2;
    return CRect(x, y, x + w, y + h);
}

void SCtrlIConEx::OnPaint(IRenderTarget* rt)
{
    if (!rt || !m_theIcon) return;
    const CRect rc = FitIcon(GetWindowRect(), m_bmpSize);
    rt->DrawIconEx(rc.left, rc.top, m_theIcon, rc.Width(), rc.Height(), DI_NORMAL);
}

}  // namespace SOUI
