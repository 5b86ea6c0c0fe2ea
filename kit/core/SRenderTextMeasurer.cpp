#include "kit/core/SRenderTextMeasurer.h"

#include "kit/core/SUiContext.h"

namespace SOUI {

CSize SRenderTextMeasurer::MeasureText(const FontDesc& font, int scale, LPCWSTR text, int len, UINT format,
                                       int maxWidth, int lineSpacing)
{
    IRenderFactory* rf = m_ctx->GetRenderFactory();
    if (!rf) return CSize();
    if (!m_rt && FAILED(rf->CreateRenderTarget(&m_rt, 0, 0))) return CSize();
    // Without a width to wrap at, wrapped text is measured on one line.
    if (!(format & DT_WORDBREAK) || maxWidth <= 0) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE;
    // Everything the size depends on, the text last.
    std::wstring key(font.face.c_str());
    for (const int part : {font.PixelHeight(scale), font.weight, int(font.italic), int(font.underline),
                           int(font.strike), int(format), maxWidth, lineSpacing})
        key += L'|' + std::to_wstring(part);
    key += L'|';
    if (text) key.append(text, len < 0 ? wcslen(text) : size_t(len));
    if (const auto found = m_sizes.find(key); found != m_sizes.end()) return found->second;
    m_rt->SelectFont(m_ctx->GetFont(font, scale));
    CRect rc(0, 0, maxWidth > 0 ? maxWidth : 0, 0);
    m_rt->DrawTextEx(text, len, &rc, format | DT_CALCRECT, lineSpacing);
    // A bound on what is kept; the texts of a program are far fewer.
    if (m_sizes.size() >= 4096) m_sizes.clear();
    m_sizes.emplace(std::move(key), rc.Size());
    return rc.Size();
}

}  // namespace SOUI
