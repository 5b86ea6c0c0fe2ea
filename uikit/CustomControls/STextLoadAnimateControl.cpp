#include "uikit/CustomControls/STextLoadAnimateControl.h"

#include "kit/core/SValueParser.h"

namespace SOUI {

HRESULT STextLoadAnimateControl::SetAttribute(const SStringW& name, const SStringW& value, bool loading)
{
    if (name.EqualsNoCase(L"styleType")) {
        m_nStyleType = ParseInt(value.view());
        return S_FALSE;
    }
    if (name.EqualsNoCase(L"changeTime")) {
        m_nChangeTime = ParseInt(value.view());
        return S_FALSE;
    }
    if (name.EqualsNoCase(L"start")) {
        m_bStart = ParseBool(value.view());
        return S_FALSE;
    }
    return SWindow::SetAttribute(name, value, loading);
}

void STextLoadAnimateControl::OnCreated()
{
    if (m_nStyleType == 1) {
        m_first = kFirstGlyphStyle1;
        m_last = kLastGlyphStyle1;
    } else {
        m_first = kFirstGlyphDefault;
        m_last = kLastGlyphDefault;
    }
    const wchar_t text[2] = {m_first, 0};
    SetWindowText(text);
    if (m_bStart) {
        const UINT elapse = m_nChangeTime > 0 ? UINT(m_nChangeTime) : 0;
        m_bTimerSet = SetTimer(kStepTimerId, elapse) != FALSE;
    }
}

void STextLoadAnimateControl::Step()
{
    const SStringW text = GetWindowText();
    const wchar_t c = text.IsEmpty() ? 0 : text[0];
    const wchar_t next = (c >= m_last || c < m_first) ? m_first : wchar_t(c + 1);
    const wchar_t out[2] = {next, 0};
    SetWindowText(out);
}

BOOL STextLoadAnimateControl::ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    switch (uMsg) {
    case WM_CREATE:
        OnCreated();
        break;
    case WM_TIMER:
        // Only the control's own flag counts: a control inside a hidden
        // page keeps stepping, one hidden itself waits.
        if (wParam == kStepTimerId && IsVisible(false)) Step();
        break;
    case WM_DESTROY:
        // The timer is killed whenever it was set, even if "start" was
        // switched off later, so no timer outlives the control.
        if (m_bTimerSet) {
            KillTimer(kStepTimerId);
            m_bTimerSet = false;
        }
        break;
    default:
        break;
    }
    return SWindow::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
}

}  // namespace SOUI
