/*
 * Makes GDI+ image objects and saves premultiplied pixels through the GDI+ encoder for a MIME
 * type. The factory owns the GDI+ session and the PNG decoder that its images are given a pointer
 * to, and both creating and saving fail while the session is not started.
 */
#include "kit/render/SImgDecoderFactory_GDIP.h"

#include <objidl.h>
#include <gdiplus.h>

#include <cwchar>
#include <vector>

#include "kit/render/SImgX_GDIP.h"

namespace SOUI {
namespace {

bool EncoderFor(LPCWSTR mimeType, CLSID* clsid)
{
    UINT count = 0, size = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0) return false;
    // The buffer holds the codec records and the strings they point to, so its size comes from
    // GDI+ rather than from `count`, and it must outlive the search.
    std::vector<BYTE> buf(size);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buf.data());
    if (Gdiplus::GetImageEncoders(count, size, codecs) != Gdiplus::Ok) return false;
    for (UINT i = 0; i < count; ++i) {
        if (codecs[i].MimeType && _wcsicmp(codecs[i].MimeType, mimeType) == 0) {
            *clsid = codecs[i].Clsid;
            return true;
        }
    }
    return false;
}

}  // namespace

HRESULT SImgDecoderFactory_GDIP::CreateImgX(IImgX** ppImg)
{
    if (!ppImg) return E_INVALIDARG;
    if (!IsValid()) return E_FAIL;
    *ppImg = new SImgX_GDIP(this, &m_png);
    return S_OK;
}

HRESULT SImgDecoderFactory_GDIP::SaveImage(const void* bits, int w, int h, LPCWSTR path, LPCWSTR mimeType)
{
    if (!bits || w <= 0 || h <= 0 || !path || !mimeType) return E_INVALIDARG;
    if (!IsValid()) return E_FAIL;
    CLSID encoder;
    if (!EncoderFor(mimeType, &encoder)) return E_NOTIMPL;
    // The bitmap uses the caller's pixels in place, so they must stay valid until Save returns.
    Gdiplus::Bitmap bmp(w, h, w * 4, PixelFormat32bppPARGB, static_cast<BYTE*>(const_cast<void*>(bits)));
    if (bmp.GetLastStatus() != Gdiplus::Ok) return E_FAIL;
    return bmp.Save(path, &encoder, nullptr) == Gdiplus::Ok ? S_OK : E_FAIL;
}

HRESULT CreateImgDecoderFactory(LPCWSTR name, IImgDecoderFactory** ppFactory)
{
    if (!ppFactory) return E_INVALIDARG;
    *ppFactory = nullptr;
    if (!name || _wcsicmp(name, SImgDecoderFactory_GDIP::kName) != 0) return E_NOTIMPL;
    auto* factory = new SImgDecoderFactory_GDIP();
    if (!factory->IsValid()) {
        factory->Release();
        return E_FAIL;
    }
    *ppFactory = factory;
    return S_OK;
}

}  // namespace SOUI
