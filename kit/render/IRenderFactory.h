// The render factory: makes render targets and the objects they draw. Every
// object it makes starts with one reference, owned by the caller.
#pragma once

#include <windows.h>

#include "kit/core/SObjRef.h"
#include "kit/render/IBitmap.h"
#include "kit/render/IFont.h"
#include "kit/render/IImgDecoder.h"
#include "kit/render/IRegion.h"
#include "kit/render/IRenderTarget.h"

namespace SOUI {

struct IRenderFactory : IObjRef {
    virtual IImgDecoderFactory* GetImgDecoderFactory() const = 0;
    virtual void SetImgDecoderFactory(IImgDecoderFactory* decoder) = 0;

    // A 0 x 0 target is valid: it measures text.
    virtual HRESULT CreateRenderTarget(IRenderTarget** ppTarget, int w, int h) = 0;
    virtual HRESULT CreateFont(IFont** ppFont, const LOGFONTW& lf) = 0;
    virtual HRESULT CreateBitmap(IBitmap** ppBitmap) = 0;
    virtual HRESULT CreateRegion(IRegion** ppRgn) = 0;

    // Conveniences over CreateBitmap.
    virtual HRESULT CreateBitmapFromPixels(IBitmap** ppBitmap, int w, int h, const void* bits) = 0;
    virtual HRESULT LoadBitmapFromFile(IBitmap** ppBitmap, LPCWSTR path) = 0;
    virtual HRESULT LoadBitmapFromMemory(IBitmap** ppBitmap, const void* data, size_t size) = 0;
};

}  // namespace SOUI
