// Text measuring through the render layer: a 0 x 0 render target with the
// window's font, DrawText with DT_CALCRECT, exactly as painting lays it out.
// A size once measured is kept: laying a window out asks for most texts
// two or three times, and each measuring goes through the system's text
// layout.
#pragma once

#include "kit/core/ITextMeasurer.h"
#include "kit/render/IRenderTarget.h"

#include <string>
#include <unordered_map>

namespace SOUI {

class SUiContext;

class SRenderTextMeasurer : public ITextMeasurer {
public:
    explicit SRenderTextMeasurer(SUiContext* ctx) : m_ctx(ctx) {}
    virtual ~SRenderTextMeasurer() = default;
    CSize MeasureText(const FontDesc& font, int scale, LPCWSTR text, int len, UINT format, int maxWidth,
                      int lineSpacing) override;

private:
    SUiContext* m_ctx;
    SAutoRefPtr<IRenderTarget> m_rt;
    std::unordered_map<std::wstring, CSize> m_sizes;
};

}  // namespace SOUI
