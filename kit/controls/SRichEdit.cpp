/*
 * Draws a text panel itself and, while the control is editable and holds the kit's focus, lays a
 * native EDIT over its text area. WM_SETFOCUS leads to StartEditing, which creates the EDIT and
 * fills it from m_strText; the listener copies changes back, and WM_KILLFOCUS or WM_DESTROY leads
 * to StopEditing, which reads the text a last time before destroying the EDIT. Measuring, painting
 * and GetWindowText can therefore rely on m_strText in both states. IsEditing tells the states
 * apart, and m_bSyncing marks text that the control itself writes into the EDIT.
 */
#include "kit/controls/SRichEdit.h"

#include <algorithm>

#include "kit/controls/SNativeEdit.h"
#include "kit/core/SUiContext.h"
#include "kit/render/IRenderTarget.h"

namespace SOUI {

namespace {

// Clears the top byte, which is alpha in the kit's 0xAABBGGRR colours but must be zero in a plain
// GDI colour: 0xFF2010C0 becomes 0x002010C0.
COLORREF ToGdi(COLORREF kit)
{
    return kit & 0x00FFFFFF;
}

}  // namespace

// Connects the native EDIT back to the control.
class SRichEdit::Listener final : public SNativeEdit::IListener {
public:
    explicit Listener(SRichEdit* owner) : m_owner(owner) {}

    void OnNativeEditNotify(UINT code) override
    {
        if (code == EN_CHANGE) {
            // Writing text into the EDIT can raise EN_CHANGE before the call returns. Without the
            // m_bSyncing test the control's own writes would look like typing.
            if (m_owner->m_bSyncing || !m_owner->m_pNative) return;
            m_owner->m_strText = m_owner->m_pNative->GetText();
            // A control sized to its text follows it.
            m_owner->RequestRelayout();
        }
        // Fired after m_strText is updated, so a handler that calls GetWindowText reads the new
        // text. Focus codes are not passed on here; they are fired from WM_SETFOCUS and
        // WM_KILLFOCUS.
        if (code == EN_CHANGE || code == EN_MAXTEXT) m_owner->FireNotify(code);
    }

    void OnNativeEditKillFocus(HWND) override
    {
        // Focus went to another window: the kit's focus ends with it (which
        // takes the EDIT away).
        m_owner->KillFocus();
    }

    // Returns true for keys that belong to the host and false for those left to the EDIT.
    bool OnNativeEditKey(UINT msg, WPARAM vk, LPARAM lp) override
    {
        const bool down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
        bool toHost = msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP || vk == VK_ESCAPE || vk == VK_TAB;
        // Replaces the result of the line above for Enter, so even Alt+Enter stays with a
        // multi-line edit that wants Return.
        if (vk == VK_RETURN) toHost = !(m_owner->IsMultiLine() && m_owner->m_bWantReturn);
        if (!toHost) return false;
        HWND host = m_owner->GetHostHwnd();
        // Only the key-down is sent on; the matching key-up is still reported as handled, so the
        // EDIT does not get half of a key press.
        if (host && down) ::SendMessageW(host, msg, vk, lp);
        return true;
    }

    COLORREF NativeEditTextColor() override
    {
        const COLORREF cr = m_owner->GetDefaultTextColor();
        return cr == CR_INVALID ? RGB(0, 0, 0) : ToGdi(cr);
    }

    COLORREF NativeEditBkColor() override
    {
        const COLORREF bk = m_owner->GetStyle().m_crBkgnd;
        // A background with zero alpha shows nothing in the kit, but the EDIT needs a solid
        // colour. Masking alone would turn 0x00000000 into black, so white is used.
        return (bk == CR_INVALID || GetAValue(bk) == 0) ? RGB(255, 255, 255) : ToGdi(bk);
    }

private:
    SRichEdit* m_owner;
};

SRichEdit::SRichEdit()
{
    GetEventSet()->AddEvent(EVT_RE_NOTIFY, EventRENotify::EventName());
}

SRichEdit::~SRichEdit()
{
    // Deleted without a WM_DESTROY (a tree torn down directly): the parents
    // must not keep calling us.
    Unwatch();
    // The EDIT wrapper was constructed with the listener, so it is deleted first and the listener
    // outlives it.
    delete m_pNative;
    delete m_pListener;
}

// Takes back the subscriptions made in StartEditing. The windows are looked up again by handle, so
// an ancestor that no longer exists is skipped, and the emptied list makes a second call do
// nothing.
void SRichEdit::Unwatch()
{
    for (SWND s : m_watched) {
        if (SWindow* w = SWindowMgr::GetWindow(s)) {
            w->UnsubscribeEvent(EVT_STATECHANGED, Subscriber(&SRichEdit::OnAncestorStateChanged, this));
        }
    }
    m_watched.clear();
}

// ---------------------------------------------------------------------------
// text and settings

void SRichEdit::SetWindowText(LPCWSTR text)
{
    SStringW t(text);
    // A limit of 0 means no limit; with 5, "abcdefg" is cut to "abcde".
    if (m_nMaxBuf > 0 && t.GetLength() > m_nMaxBuf) t = t.Left(m_nMaxBuf);
    if (IsEditing() && m_pNative->GetText() != t) {
        // Only a real change: setting the EDIT's text moves its caret.
        m_bSyncing = true;
        // With m_bSyncing set the listener ignores the change, so text set by the program fires no
        // EN_CHANGE event.
        m_pNative->SetText(t.c_str());
        m_bSyncing = false;
    }
    if (t == m_strText) return;
    SPanel::SetWindowText(t.c_str());
    UpdateTextScroll();
}

SStringW SRichEdit::GetWindowText() const
{
    return m_strText;
}

void SRichEdit::SetReadOnly(BOOL readOnly)
{
    m_bReadOnly = readOnly != FALSE;
    // StopEditing keeps what was typed. Turning read-only off again does not start editing by
    // itself; that waits for the next WM_SETFOCUS.
    if (m_bReadOnly) StopEditing();
    Invalidate();
}

// The result can be CR_INVALID if the style gives no colour, so both users, the painting and the
// EDIT's colour callback, test for it and fall back to black.
COLORREF SRichEdit::GetDefaultTextColor() const
{
    if (m_crDefText != CR_INVALID) return m_crDefText;
    return m_style.GetTextColor(kStateNormal);
}

void SRichEdit::SetDefaultTextColor(COLORREF cr)
{
    m_crDefText = cr;
    // The EDIT is a window of its own, which the Invalidate below does not repaint.
    if (HWND e = GetNativeEditHwnd()) ::InvalidateRect(e, nullptr, TRUE);
    Invalidate();
}

void SRichEdit::SetParaAlign(UINT align)
{
    // DT_LEFT is 0 and cannot be tested as a bit, so it is what remains. Other bits are dropped:
    // DT_RIGHT | DT_VCENTER gives DT_RIGHT, and centre wins over right if both are set.
    m_uParaAlign = (align & DT_CENTER) ? DT_CENTER : (align & DT_RIGHT) ? DT_RIGHT : DT_LEFT;
    if (IsEditing()) {
        // The EDIT's alignment is fixed at creation: make it again.
        StopEditing();
        // The text survives the restart in m_strText, but the caret moves to the end. If stopping
        // also ended the kit's focus, no new EDIT is made.
        if (IsFocused()) StartEditing();
    }
    Invalidate();
}

CRect SRichEdit::GetInset() const
{
    const int s = GetScale();
    // Holds four side widths in the order left, top, right, bottom, not the corners of a
    // rectangle.
    return CRect(m_inset[0].ToPixelsRaw(s), m_inset[1].ToPixelsRaw(s), m_inset[2].ToPixelsRaw(s),
                 m_inset[3].ToPixelsRaw(s));
}

CRect SRichEdit::GetTextRect() const
{
    CRect rc = GetClientRect();
    rc.DeflateRect(m_style.GetPadding(GetScale()));
    rc.DeflateRect(GetInset());
    // Padding and inset can exceed the client area. With left at 10 and right at 4, right becomes
    // 10, which gives an empty rectangle instead of a negative width.
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    return rc;
}

// GDI honours vertical centring and bottom alignment for single lines only, so multi-line text is
// set to the top. Its ellipsis is left to DrawTextContent, which shortens the text before drawing.
UINT SRichEdit::GetTextFormat() const
{
    UINT fmt = m_uParaAlign | DT_NOPREFIX;
    if (IsMultiLine()) {
        fmt |= DT_TOP;
        if (m_bWordWrap) fmt |= DT_WORDBREAK;
    } else {
        fmt |= DT_SINGLELINE | m_style.m_alignV;
        if (m_style.m_dotted) fmt |= DT_END_ELLIPSIS;
    }
    return fmt;
}

SStringW SRichEdit::DisplayText() const
{
    if (!m_bPassword) return m_strText;
    // One mask character for each wchar_t, so "abc" is measured and drawn as "***".
    return SStringW(m_chPassword, m_strText.GetLength());
}

CSize SRichEdit::MeasureText(const SStringW& text, int width) const
{
    SUiContext* ctx = SUiContext::Current();
    ITextMeasurer* m = ctx ? ctx->GetTextMeasurer() : nullptr;
    if (!m) return CSize();
    // Flags that place or shorten the text are removed, since only its full extent is wanted here.
    UINT fmt = (GetTextFormat() & ~(DT_VCENTER | DT_BOTTOM | DT_END_ELLIPSIS)) | DT_CALCRECT;
    // An empty text still takes one line.
    const SStringW& t = text.IsEmpty() ? SStringW(L"A") : text;
    CSize sz = m->MeasureText(m_style.GetFont(kStateNormal), GetScale(), t.c_str(), t.GetLength(), fmt, width,
                              m_style.GetLineSpacing(GetScale()));
    if (text.IsEmpty()) sz.cx = 0;
    return sz;
}

CSize SRichEdit::GetDesiredSize(int wid, int hei)
{
    const int s = GetScale();
    const CRect pad = m_style.GetPadding(s);
    const CRect inset = GetInset();
    const auto& mg = m_style.m_margin;
    const int extraX = pad.left + pad.right + inset.left + inset.right + mg[0].ToPixelsRaw(s) + mg[2].ToPixelsRaw(s);
    const int extraY = pad.top + pad.bottom + inset.top + inset.bottom + mg[1].ToPixelsRaw(s) + mg[3].ToPixelsRaw(s);
    SStringW text = DisplayText();
    // A negative width means unbounded. Otherwise the text wraps in what the extras leave: with
    // wid 200 and extraX 30 it is measured at 170, and a result 150 wide is returned as 180. The
    // height follows from the wrapping, so hei plays no part.
    const CSize sz = MeasureText(text, wid < 0 ? -1 : std::max(0, wid - extraX));
    (void)hei;
    return CSize(sz.cx + extraX, sz.cy + extraY);
}

void SRichEdit::UpdateTextScroll()
{
    if (!IsMultiLine() || !m_bVScrollBar) {
        // Removes a bar left over from earlier settings.
        if (HasScrollBar(TRUE)) ShowScrollBar(SSB_VERT, FALSE);
        return;
    }
    // With the bar the text is narrower and may need more lines.
    const CRect inset = GetInset();
    const CRect pad = m_style.GetPadding(GetScale());
    // Starts from the width including any bar, so the result does not depend on whether a bar is
    // showing at the moment.
    const int widthNoBar = GetClientRectWithBars().Width() - pad.left - pad.right - inset.left - inset.right;
    SStringW text = DisplayText();
    int h = MeasureText(text, std::max(0, widthNoBar)).cy + inset.top + inset.bottom;
    UpdateScrollBarsForContent(CSize(0, h), SSB_VERT);
    if (HasScrollBar(TRUE)) {
        // The range must match the narrower wrapping. At a width of 300 with a bar of 17 the text
        // wraps at 283, and lines gained that way would be out of reach if the first height were
        // kept.
        h = MeasureText(text, std::max(0, widthNoBar - GetSbWidth())).cy + inset.top + inset.bottom;
        UpdateScrollBarsForContent(CSize(0, h), SSB_VERT);
    }
    Invalidate();
}

void SRichEdit::OnRelayout(const CRect& rcWindow)
{
    SPanel::OnRelayout(rcWindow);
    // Must follow the base call, which takes the new rectangle, and precede PlaceNativeEdit,
    // because a bar that appears or goes changes the text area.
    UpdateTextScroll();
    if (IsEditing()) PlaceNativeEdit();
}

void SRichEdit::OnScaleChanged(int scale)
{
    SPanel::OnScaleChanged(scale);
    if (IsEditing()) {
        SUiContext* ctx = SUiContext::Current();
        // The EDIT keeps the font it was given at creation, so it needs the one for the new scale.
        if (IFont* f = ctx ? ctx->GetFont(m_style.GetFont(kStateNormal), scale) : nullptr)
            m_pNative->SetFont(f->GetFont());
    }
}

// ---------------------------------------------------------------------------
// painting

void SRichEdit::DrawTextContent(IRenderTarget* rt, const SStringW& text, COLORREF cr)
{
    CRect rc = GetTextRect();
    if (rc.IsRectEmpty() || text.IsEmpty()) return;
    rt->SetTextColor(cr == CR_INVALID ? RGBA(0, 0, 0, 255) : cr);
    UINT fmt = GetTextFormat();
    const int spacing = m_style.GetLineSpacing(GetScale());
    // The depth saved here lets RestoreClip at the end undo the clip pushed below.
    int depth = rt->SaveClip();
    rt->PushClipRect(&rc);
    SStringW shown = text;
    if (IsMultiLine()) {
        if (HasScrollBar(TRUE)) {
            // Shifts the text up by the scroll position and makes its rectangle tall enough for
            // all lines. The clip pushed earlier keeps the unshifted rectangle and cuts what lies
            // outside: with top 10 and position 40, drawing starts at -30.
            rc.OffsetRect(0, -GetScrollPos(TRUE));
            rc.bottom = rc.top + 0x3FFFFFF;
        } else if (m_style.m_dotted) {
            const int width = rc.Width();
            // Each candidate is measured with the same width, format and spacing as the final
            // drawing, so the head that is chosen wraps the same way when drawn.
            shown = FitWithEllipsis(text, rc.Height(), [&](const SStringW& t) {
                CRect calc(0, 0, width, 0);
                rt->DrawTextEx(t.c_str(), t.GetLength(), &calc, fmt | DT_CALCRECT, spacing);
                return calc.Height();
            });
        }
    }
    rt->DrawTextEx(shown.c_str(), shown.GetLength(), &rc, fmt, spacing);
    rt->RestoreClip(depth);
}

void SRichEdit::OnPaint(IRenderTarget* rt)
{
    if (!rt) return;
    // While editing the EDIT shows the text.
    if (IsEditing()) return;
    SPainter painter;
    BeforePaint(rt, painter);
    // The empty-text hook does nothing in this class; a derived class can draw a cue there.
    if (m_strText.IsEmpty())
        DrawEmptyText(rt, GetTextRect());
    else
        DrawTextContent(rt, DisplayText(), GetDefaultTextColor());
    AfterPaint(rt, painter);
}

// ---------------------------------------------------------------------------
// editing through the native EDIT

bool SRichEdit::IsEditing() const
{
    // The wrapper object stays allocated between edits, so a non-null pointer alone does not mean
    // that an EDIT exists.
    return m_pNative && m_pNative->IsCreated();
}

HWND SRichEdit::GetNativeEditHwnd() const
{
    return m_pNative ? m_pNative->GetEditHwnd() : nullptr;
}

// Has no effect unless an EDIT exists. The values follow EM_SETSEL, where 0 and -1 select
// everything.
void SRichEdit::SetSel(int start, int end)
{
    if (HWND e = GetNativeEditHwnd()) ::SendMessageW(e, EM_SETSEL, WPARAM(start), LPARAM(end));
}

void SRichEdit::FireNotify(UINT code)
{
    EventRENotify evt(this);
    evt.iNotify = code;
    FireEvent(evt);
}

void SRichEdit::StartEditing()
{
    // Repeated calls end here while an EDIT exists, so the ancestors are not subscribed to twice.
    if (m_bReadOnly || IsEditing() || IsDisabled(true) || !IsVisible(true)) return;
    HWND host = GetHostHwnd();
    if (!host) return;
    // Listener and wrapper are made at the first edit, reused by later ones and freed in the
    // destructor.
    if (!m_pListener) m_pListener = new Listener(this);
    if (!m_pNative) m_pNative = new SNativeEdit(m_pListener);
    DWORD style = WS_TABSTOP;
    if (IsMultiLine()) {
        style |= ES_MULTILINE | ES_AUTOVSCROLL;
        // Automatic horizontal scrolling switches off wrapping in a multi-line EDIT, so it is set
        // only when word wrap is off.
        if (!m_bWordWrap) style |= ES_AUTOHSCROLL;
        if (m_bWantReturn) style |= ES_WANTRETURN;
    } else {
        style |= ES_AUTOHSCROLL;
    }
    if (m_bPassword) style |= ES_PASSWORD;
    if (m_bNumber) style |= ES_NUMBER;
    if (m_uParaAlign == DT_CENTER)
        style |= ES_CENTER;
    else if (m_uParaAlign == DT_RIGHT)
        style |= ES_RIGHT;
    SUiContext* ctx = SUiContext::Current();
    IFont* font = ctx ? ctx->GetFont(m_style.GetFont(kStateNormal), GetScale()) : nullptr;
    // On failure nothing has been subscribed yet, and the control keeps its text.
    if (!m_pNative->Create(host, GetTextRect(), style, font ? font->GetFont() : nullptr)) return;
    // Needs the created window: ES_PASSWORD brings its own default character, which this replaces.
    if (m_bPassword) ::SendMessageW(m_pNative->GetEditHwnd(), EM_SETPASSWORDCHAR, WPARAM(m_chPassword), 0);
    m_pNative->SetLimit(m_nMaxBuf);
    m_bSyncing = true;
    m_pNative->SetText(m_strText.c_str());
    m_bSyncing = false;
    const int len = m_strText.GetLength();
    // Equal ends select nothing and put the caret behind the last character.
    SetSel(len, len);
    PlaceNativeEdit();
    // Being hidden or disabled, here or above, ends the editing.
    for (SWindow* w = this; w; w = w->GetParent()) {
        w->SubscribeEvent(EVT_STATECHANGED, Subscriber(&SRichEdit::OnAncestorStateChanged, this));
        m_watched.push_back(w->GetSwnd());
    }
    // Focus moves last, when text, caret, position and subscriptions are in place.
    m_pNative->Focus();
    Invalidate();
}

void SRichEdit::StopEditing()
{
    // Runs before the test below, so the subscriptions go even if the EDIT is already gone.
    Unwatch();
    if (!IsEditing()) return;
    // Text and focus state must be read before Destroy, which takes the window they come from.
    m_strText = m_pNative->GetText();
    const bool hadFocus = m_pNative->HasFocus();
    m_pNative->Destroy();
    // The keyboard goes back to the host rather than to nowhere.
    HWND host = GetHostHwnd();
    if (hadFocus && host && ::IsWindow(host)) ::SetFocus(host);
    Invalidate();
}

bool SRichEdit::OnAncestorStateChanged(EventArgs*)
{
    // Other state changes, such as hovering, also arrive here and must not end the editing, so the
    // effective visibility and enabled state are checked.
    if (IsEditing() && (!IsVisible(true) || IsDisabled(true))) KillFocus();
    return false;
}

void SRichEdit::PlaceNativeEdit()
{
    if (!IsEditing()) return;
    const CRect rc = GetTextRect();
    // Only the part that the panels around the control show.
    CRect visible = rc;
    // Kit clipping does not apply to a native window, so the shown part is worked out here. If the
    // text spans 0 to 100 and a parent's client area ends at 60, visible ends at 60 while rc keeps
    // its full size.
    for (SWindow* p = GetParent(); p; p = p->GetParent()) visible.IntersectRect(visible, p->GetClientRect());
    m_pNative->SetRect(rc, visible);
}

// ---------------------------------------------------------------------------
// attributes and messages

HRESULT SRichEdit::SetAttribute(const SStringW& name, const SStringW& value, bool loading)
{
    // S_FALSE means that a repaint is enough; branches that can change the size or wrapping set
    // S_OK, which asks for a relayout at the end.
    HRESULT hr = S_FALSE;
    if (name.EqualsNoCase(L"readOnly")) {
        SetReadOnly(ParseBool(value.view()));
    } else if (name.EqualsNoCase(L"wordWrap")) {
        m_bWordWrap = ParseBool(value.view());
        hr = S_OK;
    } else if (name.EqualsNoCase(L"wantReturn")) {
        m_bWantReturn = ParseBool(value.view());
    } else if (name.EqualsNoCase(L"password")) {
        m_bPassword = ParseBool(value.view());
        hr = S_OK;
    } else if (name.EqualsNoCase(L"passwordChar")) {
        if (!value.IsEmpty()) m_chPassword = value[0];
    } else if (name.EqualsNoCase(L"number")) {
        m_bNumber = ParseBool(value.view());
    } else if (name.EqualsNoCase(L"maxBuf")) {
        // Negative values become 0, no limit. Text already held is not shortened here.
        m_nMaxBuf = std::max(0, ParseInt(value.view()));
        if (m_pNative) m_pNative->SetLimit(m_nMaxBuf);
    } else if (name.EqualsNoCase(L"vscrollBar") || name.EqualsNoCase(L"autoVScroll")) {
        m_bVScrollBar = ParseBool(value.view());
        hr = S_OK;
    } else if (name.EqualsNoCase(L"inset")) {
        SLayoutSize r[4];
        // Four values are tried first, then one value for all sides. Both are parsed into locals,
        // so bad input leaves the old inset in place.
        if (ParseLayoutRect(value.view(), r)) {
            for (int i = 0; i < 4; ++i) m_inset[i] = r[i];
        } else {
            SLayoutSize one;
            if (!ResolveSizeValue(value, &one)) return E_INVALIDARG;
            for (auto& side : m_inset) side = one;
        }
        hr = S_OK;
    } else if (name.EqualsNoCase(L"align")) {
        // The window style's alignment and the paragraph's.
        hr = SPanel::SetAttribute(name, value, loading);
        if (FAILED(hr)) return hr;
        SetParaAlign(m_style.m_alignH);
        return hr;
    } else if (name.EqualsNoCase(L"colorText")) {
        hr = SPanel::SetAttribute(name, value, loading);
        // A colour from SetDefaultTextColor would otherwise keep hiding the new style colour. It
        // is dropped only if the new value was accepted.
        if (SUCCEEDED(hr)) m_crDefText = CR_INVALID;  // back to the style's
        return hr;
    } else {
        return SPanel::SetAttribute(name, value, loading);
    }
    if (!loading) {
        if (hr == S_OK) RequestRelayout();
        Invalidate();
    }
    return hr;
}

bool SRichEdit::OnSetCursor(const CPoint& pt)
{
    if (!m_bReadOnly && GetTextRect().PtInRect(pt)) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_IBEAM));
        return true;
    }
    return SPanel::OnSetCursor(pt);
}

UINT SRichEdit::OnGetDlgCode() const
{
    // Not DLGC_WANTALLKEYS: the host's accelerators stay in force.
    return m_bReadOnly ? 0 : DLGC_WANTCHARS | DLGC_WANTARROWS;
}

BOOL SRichEdit::ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    if (HandleScrollBarMessage(uMsg, wParam, lParam, lResult)) return TRUE;
    lResult = 0;
    switch (uMsg) {
    case WM_SETFOCUS:
        StartEditing();
        Invalidate();
        // Fired once editing has started, so a handler can already use SetSel.
        FireNotify(EN_SETFOCUS);
        return TRUE;
    case WM_KILLFOCUS:
        StopEditing();
        Invalidate();
        // Fired after StopEditing has stored the final text, so a handler can read it.
        FireNotify(EN_KILLFOCUS);
        return TRUE;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (m_bReadOnly) break;
        EventLButtonDown evt(this);
        evt.pt = PointFromLParam(lParam);
        FireEvent(evt);
        SetFocus();
        // SetFocus above may have just created the EDIT, so its handle is fetched only now. The
        // point is converted from host to EDIT coordinates, and the button-up follows at once so
        // that the EDIT does not stay in a drag selection.
        if (HWND e = GetNativeEditHwnd()) {
            // The click places the caret in the EDIT.
            POINT pt = PointFromLParam(lParam);
            ::MapWindowPoints(GetHostHwnd(), e, &pt, 1);
            ::SendMessageW(e, uMsg, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
            ::SendMessageW(e, WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
        }
        return TRUE;
    }
    case WM_ENABLE:
        if (!wParam) KillFocus();
        Invalidate();
        return TRUE;
    case WM_DESTROY:
        StopEditing();
        break;
    default:
        break;
    }
    // The bars had their turn above.
    return SWindow::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
}

}  // namespace SOUI
