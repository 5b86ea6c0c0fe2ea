/*
 * Draws a bar in two layers, the second as wide as the value's share of the range. Attributes and
 * setters change the range, value and skins, and painting reads that state afresh. Skin names are
 * stored beside the skins so that a scale change can look them up again. SetRange keeps max above
 * min, which the division in FilledWidth relies on.
 */
#include "kit/controls/SProgress.h"

#include <algorithm>

#include "kit/core/SUiContext.h"

namespace SOUI {

SProgress::SProgress() = default;
SProgress::~SProgress() = default;

void SProgress::LoadSkin(const SStringW& name, SAutoRefPtr<ISkinObj>& slot)
{
    SUiContext* ctx = Context();
    // An empty name or a missing context clears the slot, and painting then leaves that layer out.
    slot = ctx && !name.IsEmpty() ? ctx->Skins().GetSkin(name, GetScale()) : nullptr;
}

HRESULT SProgress::SetAttribute(const SStringW& name, const SStringW& value, bool loading)
{
    HRESULT hr;
    if (name.EqualsNoCase(L"bkgndskin")) {
        m_strBkgndSkin = value;
        LoadSkin(value, m_pSkinBkgnd);
        hr = S_OK;
    } else if (name.EqualsNoCase(L"posskin")) {
        m_strPosSkin = value;
        LoadSkin(value, m_pSkinPos);
        // S_FALSE skips the relayout below but still repaints: only the background skin determines
        // the desired size.
        hr = S_FALSE;
    } else if (name.EqualsNoCase(L"min") || name.EqualsNoCase(L"max")) {
        const int v = ParseInt(value.view());
        const bool isMin = name.EqualsNoCase(L"min");
        // Each end is checked against the other's current value: with 0..100, a min of 150 is
        // refused until max has been raised.
        if (!SetRange(isMin ? v : m_nMin, isMin ? m_nMax : v)) return E_INVALIDARG;
        return S_FALSE;
    } else if (name.EqualsNoCase(L"value")) {
        if (loading) {
            m_layoutValue = ParseInt(value.view());
        } else {
            SetValue(ParseInt(value.view()));
        }
        return S_FALSE;
    } else {
        return SWindow::SetAttribute(name, value, loading);
    }
    if (!loading) {
        if (hr == S_OK) RequestRelayout();
        Invalidate();
    }
    return hr;
}

void SProgress::OnInitFinished(SXmlNode node)
{
    SWindow::OnInitFinished(node);
    if (m_layoutValue) SetValue(*m_layoutValue);
    m_layoutValue.reset();
}

bool SProgress::SetRange(int min, int max)
{
    if (max <= min) return false;
    m_nMin = min;
    m_nMax = max;
    // Narrowing can move the value: 80 becomes 50 when the range turns 0..50.
    m_nValue = std::clamp(m_nValue, m_nMin, m_nMax);
    Invalidate();
    return true;
}

void SProgress::GetRange(int* min, int* max) const
{
    if (min) *min = m_nMin;
    if (max) *max = m_nMax;
}

bool SProgress::SetValue(int value)
{
    value = std::clamp(value, m_nMin, m_nMax);
    if (value == m_nValue) return true;
    m_nValue = value;
    Invalidate();
    return true;
}

int SProgress::FilledWidth(int width) const
{
    if (width <= 0) return 0;
    // Rounds down: width 50, range 0..100 and value 33 give 16.
    return int(1LL * width * (m_nValue - m_nMin) / (1LL * m_nMax - m_nMin));
}

CSize SProgress::GetDesiredSize(int wid, int hei)
{
    if (m_pSkinBkgnd) return m_pSkinBkgnd->GetSkinSize();
    return SWindow::GetDesiredSize(wid, hei);
}

void SProgress::OnPaint(IRenderTarget* rt)
{
    if (!rt) return;
    const CRect rc = GetClientRect();
    if (m_pSkinBkgnd) m_pSkinBkgnd->DrawByState(rt, rc, 0, m_style.m_byAlpha);
    const int filled = FilledWidth(rc.Width());
    if (m_pSkinPos && filled > 0) {
        const CRect pos(rc.left, rc.top, rc.left + filled, rc.bottom);
        m_pSkinPos->DrawByState(rt, pos, 0, m_style.m_byAlpha);
    }
}

void SProgress::OnScaleChanged(int scale)
{
    SWindow::OnScaleChanged(scale);
    LoadSkin(m_strBkgndSkin, m_pSkinBkgnd);
    LoadSkin(m_strPosSkin, m_pSkinPos);
}

}  // namespace SOUI
