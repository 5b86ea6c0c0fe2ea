/*
 * Adds a hint text to the rich edit. The text is held here and shown in two ways: DrawEmptyText
 * paints it on the control's own face, and the native EDIT window, when there is one, receives it
 * as its cue banner. That window may come and go, so the banner is sent both when the text changes
 * and after each focus gain.
 */
#include "kit/controls/SEdit.h"

#include <commctrl.h>

#include "kit/core/SUiContext.h"
#include "kit/render/IRenderTarget.h"

namespace SOUI {

void SEdit::SetCueText(LPCWSTR text)
{
    m_strCue = text;
    // TRUE keeps the banner visible while the EDIT has the focus but no text.
    if (HWND e = GetNativeEditHwnd())
        ::SendMessageW(e, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(m_strCue.c_str()));
    if (GetWindowText().IsEmpty()) Invalidate();
}

void SEdit::SetCueColor(COLORREF cr)
{
    m_crCue = cr;
    if (GetWindowText().IsEmpty()) Invalidate();
}

HRESULT SEdit::SetAttribute(const SStringW& name, const SStringW& value, bool loading)
{
    SUiContext* ctx = SUiContext::Current();
    if (name.EqualsNoCase(L"cueText")) {
        // A temporary string made here lives until the call returns, and SetCueText copies it.
        SetCueText(ctx ? ctx->Named().ResolveString(value).c_str() : value.c_str());
        return S_FALSE;
    }
    if (name.EqualsNoCase(L"cueColor")) {
        COLORREF cr;
        // On failure the old colour stays.
        if (!(ctx ? ctx->Named().ResolveColor(value, &cr) : ParseColor(value.view(), &cr))) return E_INVALIDARG;
        SetCueColor(cr);
        return S_FALSE;
    }
    return SRichEdit::SetAttribute(name, value, loading);
}

BOOL SEdit::ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    // The base runs first, since its focus handling makes the EDIT that is looked up below.
    const BOOL r = SRichEdit::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
    // The EDIT made on focus gain learns the cue text too.
    if (uMsg == WM_SETFOCUS && !m_strCue.IsEmpty()) {
        if (HWND e = GetNativeEditHwnd())
            ::SendMessageW(e, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(m_strCue.c_str()));
    }
    return r;
}

void SEdit::DrawEmptyText(IRenderTarget* rt, const CRect&)
{
    if (m_strCue.IsEmpty()) return;
    DrawTextContent(rt, m_strCue, m_crCue);
}

}  // namespace SOUI
