// The render factory. The name is the one the program asks for; the
// drawing underneath is our own, with GDI for text (see SRenderTarget.h).
#pragma once

#include "kit/render/IRenderFactory.h"

namespace SOUI {

class SRenderFactory_Skia : public TObjRefImpl<IRenderFactory> {
public:
    SRenderFactory_Skia() = default;

    IImgDecoderFactory* GetImgDecoderFactory() const override { return m_decoder; }
    void SetImgDecoderFactory(IImgDecoderFactory* decoder) override { m_decoder = decoder; }

    HRESULT CreateRenderTarget(IRenderTarget** ppTarget, int w, int h) override;
    HRESULT CreateFont(IFont** ppFont, const LOGFONTW& lf) override;
    HRESULT CreateBitmap(IBitmap** ppBitmap) override;
    HRESULT CreateRegion(IRegion** ppRgn) override;

    HRESULT CreateBitmapFromPixels(IBitmap** ppBitmap, int w, int h, const void* bits) override;
    HRESULT LoadBitmapFromFile(IBitmap** ppBitmap, LPCWSTR path) override;
    HRESULT LoadBitmapFromMemory(IBitmap** ppBitmap, const void* data, size_t size) override;

private:
    SAutoRefPtr<IImgDecoderFactory> m_decoder;
};

}  // namespace SOUI
