/*
 * Draws static text, leaving everything but wrapped text with an ellipsis to SWindow. For that
 * case OnPaint has FitWrappedText shorten the text to the padded client area and then draws the
 * result.
 */
#include "kit/controls/SStatic.h"

#include "kit/controls/STextFit.h"

namespace SOUI {

namespace {

constexpr wchar_t kEllipsis[] = L"\x2026";

int TextHeight(IRenderTarget* rt, const SStringW& text, int width, UINT format, int spacing)
{
    CRect calc(0, 0, width, 0);
    rt->DrawTextEx(text, text.GetLength(), &calc, format | DT_CALCRECT, spacing);
    return calc.Height();
}

}  // namespace

SStringW SStatic::FitWrappedText(IRenderTarget* rt, const SStringW& text, const CRect& rc, UINT format)
{
    const int spacing = m_style.GetLineSpacing(GetScale());
    // Wrapping is forced on and the flags that shorten or vertically place text are removed, so
    // the measured height is that of the whole wrapped candidate.
    const UINT calcFormat = (format | DT_WORDBREAK) & ~(DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_VCENTER | DT_BOTTOM);
    return FitHeadWithEllipsis(text, kEllipsis, rc.Height(),
                               [&](const SStringW& t) { return TextHeight(rt, t, rc.Width(), calcFormat, spacing); });
}

void SStatic::OnPaint(IRenderTarget* rt)
{
    SStringW text = GetWindowText();
    if (text.IsEmpty() || !rt) return;
    const UINT format = m_style.GetTextAlign();
    if (!(format & DT_WORDBREAK) || !m_style.m_dotted) {
        SWindow::OnPaint(rt);
        return;
    }
    SPainter painter;
    BeforePaint(rt, painter);
    CRect rc = GetClientRect();
    rc.DeflateRect(m_style.GetPadding(GetScale()));
    SStringW shown = FitWrappedText(rt, text, rc, format);
    // The text already carries its ellipsis, so GDI must not cut it again.
    DrawText(rt, shown, shown.GetLength(), &rc, format & ~(DT_END_ELLIPSIS | DT_WORD_ELLIPSIS));
    AfterPaint(rt, painter);
}

}  // namespace SOUI
