#pragma once
// The rich edit: text in a panel. Read-only (readOnly="1", what every
// layout of the program uses) it draws its text itself: one line, or
// multi-line (multiLines) with word wrap, an end ellipsis where
// the text does not fit (dotted), the paragraph alignment (align), an inset
// between the client area and the text (inset "l,t,r,b" or one number),
// and a vertical bar for long text with vscrollBar="1". Multi-line text
// wraps unless wordWrap="0".
//
// Editable, it hosts a native EDIT (see SNativeEdit) over its text area
// while it has the kit's focus: the EDIT gets the text and the keyboard
// focus on focus gain; its changes come back as the window text (with an
// EN_CHANGE notify event); the kit's focus ends when the EDIT loses the
// native focus, and the EDIT goes away with the kit's focus. Esc, Tab,
// Enter (unless wantReturn in a multi-line edit) and Alt combinations go on
// to the host, so its accelerators keep working while typing. Without a host
// window the control keeps its text and draws it.
//
// The text colour is the default text colour: the style's colorText unless
// SetDefaultTextColor replaced it.

#include "kit/controls/SPanel.h"
#include "kit/controls/STextFit.h"
#include "kit/core/SEvents.h"

namespace SOUI {

class SNativeEdit;

// A notification from the edit: EN_CHANGE, EN_SETFOCUS, EN_KILLFOCUS,
// EN_MAXTEXT.
constexpr int EVT_RE_NOTIFY = 16001;
struct EventRENotify : TplEventArgs<EventRENotify> {
    SOUI_EVENT_ID(EVT_RE_NOTIFY, L"on_richedit_notify")
    explicit EventRENotify(SObject* s) : TplEventArgs(s) {}
    UINT iNotify = 0;
};

class SRichEdit : public SPanel {
    SOUI_CLASS_NAME(SRichEdit, SPanel, L"richedit")

public:
    SRichEdit();
    ~SRichEdit() override;

    void SetWindowText(LPCWSTR text) override;
    SStringW GetWindowText() const override;

    BOOL GetReadOnly() const { return m_bReadOnly; }
    // An edit that becomes read-only while editing stops editing.
    void SetReadOnly(BOOL readOnly);
    BOOL IsMultiLine() const { return m_style.IsMultiLine(); }
    BOOL IsWordWrap() const { return m_bWordWrap; }

    // 0xAABBGGRR; CR_INVALID goes back to the style's colour.
    COLORREF GetDefaultTextColor() const;
    void SetDefaultTextColor(COLORREF cr);
    // DT_LEFT, DT_CENTER or DT_RIGHT.
    UINT GetParaAlign() const { return m_uParaAlign; }
    void SetParaAlign(UINT align);
    // The inset in pixels at the current scale.
    CRect GetInset() const;
    // Where the text goes: the client area less padding and inset.
    CRect GetTextRect() const;
    // The DrawText format of the text (alignment, lines, ellipsis).
    UINT GetTextFormat() const;

    // The native EDIT while editing, else null.
    HWND GetNativeEditHwnd() const;
    // Selects characters in the native EDIT (while editing).
    void SetSel(int start, int end);

    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading = false) override;
    BOOL ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;
    CSize GetDesiredSize(int wid, int hei) override;
    void OnPaint(IRenderTarget* rt) override;
    void OnRelayout(const CRect& rcWindow) override;
    bool OnSetCursor(const CPoint& pt) override;
    UINT OnGetDlgCode() const override;
    void OnScaleChanged(int scale) override;

    // The longest head of `text` that, with "..." after it, fits `height`
    // when wrapped at `width` in the target's font; the text itself when it
    // fits. `measure` returns the wrapped height of a text.
    template <class Measure> static SStringW FitWithEllipsis(const SStringW& text, int height, Measure measure);

protected:
    // The text drawn while the edit is empty (SEdit's cue text).
    virtual void DrawEmptyText(IRenderTarget* rt, const CRect& rc) {}
    // The text as drawn: password characters instead of the text.
    SStringW DisplayText() const;
    // Draws `text` in the text rectangle in the selected font and colour,
    // scrolled, wrapped and shortened as the attributes say.
    void DrawTextContent(IRenderTarget* rt, const SStringW& text, COLORREF cr);
    void FireNotify(UINT code);
    bool IsEditing() const;

private:
    class Listener;
    friend class Listener;
    void StartEditing();
    void StopEditing();
    void Unwatch();
    void PlaceNativeEdit();
    void UpdateTextScroll();
    CSize MeasureText(const SStringW& text, int width) const;
    bool OnAncestorStateChanged(EventArgs* e);

    bool m_bReadOnly = false;
    bool m_bWordWrap = true;  // multi-line text only
    bool m_bWantReturn = false;
    bool m_bPassword = false;
    bool m_bNumber = false;
    bool m_bVScrollBar = false;
    wchar_t m_chPassword = L'*';
    int m_nMaxBuf = 0;
    UINT m_uParaAlign = DT_LEFT;
    COLORREF m_crDefText = CR_INVALID;
    SLayoutSize m_inset[4];

    SNativeEdit* m_pNative = nullptr;
    Listener* m_pListener = nullptr;
    bool m_bSyncing = false;
    std::vector<SWND> m_watched;  // ancestors whose state changes end editing
};

template <class Measure> SStringW SRichEdit::FitWithEllipsis(const SStringW& text, int height, Measure measure)
{
    return FitHeadWithEllipsis(text, L"...", height, measure);
}

}  // namespace SOUI
