/*
 * Creates the render layer's objects and hands each one out with the single reference it was born
 * with, which the caller must release. Creators that can fail clear the out-parameter first, build
 * the object, then let one shared helper either deliver it or destroy it. Targets and bitmaps are
 * given this factory when they are built.
 */
#include "kit/render/SRenderFactory_Skia.h"

#include <algorithm>

#include "kit/render/SBitmap.h"
#include "kit/render/SFontGdi.h"
#include "kit/render/SRegion.h"
#include "kit/render/SRenderTarget.h"

namespace SOUI {
namespace {

// Hands a fresh object to an out-parameter, or drops it when it failed.
template <class I, class T> HRESULT Hand(T* obj, bool ok, I** out)
{
    // Releasing the only reference destroys the failed object; the out-parameter keeps the null
    // its caller stored.
    if (!ok) {
        obj->Release();
        return E_FAIL;
    }
    *out = obj;
    return S_OK;
}

}  // namespace

HRESULT SRenderFactory_Skia::CreateRenderTarget(IRenderTarget** ppTarget, int w, int h)
{
    if (!ppTarget) return E_INVALIDARG;
    *ppTarget = nullptr;
    auto* rt = new SRenderTarget(this, w, h);
    // The constructor turns negative sizes into zero, so a request for (-5, 10) must come back as
    // (0, 10); another size counts as failure.
    return Hand(rt, rt->IsValid() && rt->GetSize() == CSize(std::max(w, 0), std::max(h, 0)), ppTarget);
}

HRESULT SRenderFactory_Skia::CreateFont(IFont** ppFont, const LOGFONTW& lf)
{
    if (!ppFont) return E_INVALIDARG;
    *ppFont = nullptr;
    auto* font = new SFontGdi(lf);
    return Hand(font, font->IsValid(), ppFont);
}

HRESULT SRenderFactory_Skia::CreateBitmap(IBitmap** ppBitmap)
{
    // The bitmap starts without loaded content, so there is no result to check here.
    if (!ppBitmap) return E_INVALIDARG;
    *ppBitmap = new SBitmap(this);
    return S_OK;
}

HRESULT SRenderFactory_Skia::CreateRegion(IRegion** ppRgn)
{
    if (!ppRgn) return E_INVALIDARG;
    *ppRgn = new SRegion();
    return S_OK;
}

HRESULT SRenderFactory_Skia::CreateBitmapFromPixels(IBitmap** ppBitmap, int w, int h, const void* bits)
{
    if (!ppBitmap) return E_INVALIDARG;
    *ppBitmap = nullptr;
    auto* bmp = new SBitmap(this);
    return Hand(bmp, SUCCEEDED(bmp->Init(w, h, bits)), ppBitmap);
}

HRESULT SRenderFactory_Skia::LoadBitmapFromFile(IBitmap** ppBitmap, LPCWSTR path)
{
    if (!ppBitmap) return E_INVALIDARG;
    *ppBitmap = nullptr;
    auto* bmp = new SBitmap(this);
    return Hand(bmp, SUCCEEDED(bmp->LoadFromFile(path)), ppBitmap);
}

HRESULT SRenderFactory_Skia::LoadBitmapFromMemory(IBitmap** ppBitmap, const void* data, size_t size)
{
    if (!ppBitmap) return E_INVALIDARG;
    *ppBitmap = nullptr;
    auto* bmp = new SBitmap(this);
    return Hand(bmp, SUCCEEDED(bmp->LoadFromMemory(data, size)), ppBitmap);
}

}  // namespace SOUI
