#include "kit/render/SPngDecoder.h"

#include <shlwapi.h>
#include <wincodec.h>

#include <cstring>

namespace SOUI {
namespace {

// The largest picture this path decodes (a 16384 x 16384 one); bigger ones
// go to GDI+, which has its own limits.
constexpr uint64_t kMaxPixels = uint64_t(16384) * 16384;

// The same rounding as GDI+'s conversion to premultiplied pixels, so that a
// picture draws alike whichever path decoded it.
inline uint32_t Premultiply(const uint8_t* bgra)
{
    const uint32_t a = bgra[3];
    const uint32_t b = (bgra[0] * a + 127) / 255, g = (bgra[1] * a + 127) / 255, r = (bgra[2] * a + 127) / 255;
    return a << 24 | r << 16 | g << 8 | b;
}

}  // namespace

bool SPngDecoder::IsPng(const void* data, size_t size)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return data && size > sizeof(kSignature) && memcmp(data, kSignature, sizeof(kSignature)) == 0;
}

IClassFactory* SPngDecoder::DecoderClass()
{
    // The decoder's class is free-threaded: once looked up, any thread
    // makes decoders of it. A thread without COM fails the look-up, which
    // is tried again on the next picture.
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_class &&
        FAILED(::CoGetClassObject(CLSID_WICPngDecoder, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                  m_class.put_void())))
        m_class.reset();
    return m_class.get();
}

bool SPngDecoder::Decode(const void* data, size_t size, CSize* imageSize, std::vector<uint32_t>* pixels)
{
    if (!IsPng(data, size) || size > 0x7FFFFFFF) return false;
    IClassFactory* decoderClass = DecoderClass();
    if (!decoderClass) return false;
    base::ComPtr<IWICBitmapDecoder> decoder;
    if (FAILED(decoderClass->CreateInstance(nullptr, IID_IWICBitmapDecoder, decoder.put_void()))) return false;
    const base::ComPtr<IStream> stream(::SHCreateMemStream(static_cast<const BYTE*>(data), UINT(size)));
    if (!stream || FAILED(decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand))) return false;
    base::ComPtr<IWICBitmapFrameDecode> frame;
    if (FAILED(decoder->GetFrame(0, frame.put()))) return false;
    UINT w = 0, h = 0;
    WICPixelFormatGUID format = {};
    if (FAILED(frame->GetSize(&w, &h)) || w == 0 || h == 0 || uint64_t(w) * h > kMaxPixels) return false;
    if (FAILED(frame->GetPixelFormat(&format))) return false;
    const size_t count = size_t(w) * h;

    std::vector<uint32_t> out(count);
    if (IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA)) {
        if (FAILED(frame->CopyPixels(nullptr, w * 4, UINT(count * 4), reinterpret_cast<BYTE*>(out.data()))))
            return false;
        for (uint32_t& p : out) p = Premultiply(reinterpret_cast<const uint8_t*>(&p));
    } else if (IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) {
        const UINT stride = (w * 3 + 3) & ~3u;
        std::vector<BYTE> rows(size_t(stride) * h);
        if (FAILED(frame->CopyPixels(nullptr, stride, UINT(rows.size()), rows.data()))) return false;
        for (UINT y = 0; y < h; ++y) {
            const BYTE* s = rows.data() + size_t(y) * stride;
            uint32_t* d = out.data() + size_t(y) * w;
            for (UINT x = 0; x < w; ++x, s += 3) d[x] = 0xFF000000u | uint32_t(s[2]) << 16 | uint32_t(s[1]) << 8 | s[0];
        }
    } else {
        return false;
    }
    *imageSize = CSize(int(w), int(h));
    *pixels = std::move(out);
    return true;
}

}  // namespace SOUI
