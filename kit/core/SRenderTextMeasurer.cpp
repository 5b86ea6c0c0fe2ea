#include "kit/core/SRenderTextMeasurer.h"

#include "kit/core/SUiContext.h"

namespace SOUI {

CSize SRenderTextMeasurer::MeasureText(const FontDesc& font, int scale, LPCWSTR text, int len, UINT format,
                                       int maxWidth, int lineSpacing)
{
    IRenderFactory* rf = m_ctx->GetRenderFactory();
    if (!rf) return CSize();
    if (!m_rt && FAILED(rf->CreateRenderTarget(&m_rt, 0, 0))) return CSize();
    m_rt->SelectFont(m_ctx->GetFont(font, scale));
    // Without a width to wrap at, wrapped text is measured on one line.
    if (!(format & DT_WORDBREAK) || maxWidth <= 0) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE;
    CRect rc(0, 0, maxWidth > 0 ? maxWidth : 0, 0);
    m_rt->DrawTextEx(text, len, &rc, format | DT_CALCRECT, lineSpacing);
    return rc.Size();
}

}  // namespace SOUI
