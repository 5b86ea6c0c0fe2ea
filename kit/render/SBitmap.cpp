/*
 * Owns a bitmap's DIB section and keeps program-wide totals of the pixel memory in use. Both Load
 * calls pass the decoded image to LoadFrom, which gives its first frame to Init; Init frees the
 * old pixels, creates the DIB and copies the new ones in. A change to the pixels, the size or
 * m_decoded comes after Count(-1) and before Count(+1), so the totals subtract exactly what was
 * added.
 */
#include "kit/render/SBitmap.h"

#include <atomic>
#include <cstring>

#include "kit/render/IRenderFactory.h"

namespace SOUI {

HBITMAP CreateDib32(int w, int h, void** bits)
{
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    *bits = nullptr;
    HBITMAP dib = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, bits, nullptr, 0);
    if (!dib) *bits = nullptr;
    return dib;
}

namespace {

std::atomic<size_t> g_bitmaps{0}, g_decoded{0};
std::atomic<uint64_t> g_bytes{0}, g_decodedBytes{0};

}  // namespace

BitmapMemory LiveBitmapMemory()
{
    return {g_bitmaps.load(), g_bytes.load(), g_decoded.load(), g_decodedBytes.load()};
}

SBitmap::SBitmap(IRenderFactory* factory) : m_factory(factory)
{
}

// Adds or removes this bitmap by its current size and m_decoded, so both must be the same in a
// matching pair of calls. A 100 x 50 bitmap counts 20000 bytes; one without pixels counts nothing.
void SBitmap::Count(int sign) const
{
    if (!m_bits) return;
    const uint64_t bytes = uint64_t(m_size.cx) * uint64_t(m_size.cy) * 4;
    if (sign > 0) {
        ++g_bitmaps;
        g_bytes += bytes;
        if (m_decoded) ++g_decoded, g_decodedBytes += bytes;
    } else {
        --g_bitmaps;
        g_bytes -= bytes;
        if (m_decoded) --g_decoded, g_decodedBytes -= bytes;
    }
}

SBitmap::~SBitmap()
{
    Free();
}

void SBitmap::Free()
{
    Count(-1);
    m_decoded = false;
    m_dib.reset();
    m_bits = nullptr;
    m_size = CSize();
}

HRESULT SBitmap::Init(int w, int h, const void* bits)
{
    if (w < 0 || h < 0) return E_INVALIDARG;
    // The old pixels go first: a failed allocation leaves the bitmap empty, and `bits` must not
    // point into this bitmap's own DIB.
    Free();
    // An empty size succeeds without a DIB, so m_bits stays null.
    if (w == 0 || h == 0) return S_OK;
    void* px = nullptr;
    HBITMAP dib = CreateDib32(w, h, &px);
    if (!dib) return E_OUTOFMEMORY;
    // CreateDIBSection zero-fills: transparent unless pixels are given.
    if (bits) std::memcpy(px, bits, size_t(w) * size_t(h) * 4);
    m_dib.reset(dib);
    m_bits = px;
    m_size = CSize(w, h);
    Count(+1);
    return S_OK;
}

void* SBitmap::LockPixelBits()
{
    // GDI may still hold pending output for the DIB.
    ::GdiFlush();
    return m_bits;
}

HRESULT SBitmap::LoadFrom(IImgX* img, int frames)
{
    if (frames <= 0) return E_FAIL;
    const IImgFrame* frame = img->GetFrame(0);
    if (!frame) return E_FAIL;
    CSize sz = frame->GetSize();
    const HRESULT hr = Init(sz.cx, sz.cy, frame->GetPixels());
    if (SUCCEEDED(hr) && m_bits) {
        // Free cleared m_decoded, so Init counted these pixels as a plain surface. They are taken
        // out and counted again to reach the decoded totals.
        Count(-1);
        m_decoded = true;
        Count(+1);
    }
    return hr;
}

HRESULT SBitmap::LoadFromFile(LPCWSTR path)
{
    IImgDecoderFactory* decoder = m_factory ? m_factory->GetImgDecoderFactory() : nullptr;
    if (!decoder || !path) return E_FAIL;
    SAutoRefPtr<IImgX> img;
    if (FAILED(decoder->CreateImgX(&img))) return E_FAIL;
    img->SetMaxFrames(1);
    return LoadFrom(img, img->LoadFromFile(path));
}

HRESULT SBitmap::LoadFromMemory(const void* data, size_t size)
{
    IImgDecoderFactory* decoder = m_factory ? m_factory->GetImgDecoderFactory() : nullptr;
    if (!decoder || !data || size == 0) return E_FAIL;
    SAutoRefPtr<IImgX> img;
    if (FAILED(decoder->CreateImgX(&img))) return E_FAIL;
    // A bitmap shows one frame: an animation's others are never decoded.
    img->SetMaxFrames(1);
    return LoadFrom(img, img->LoadFromMemory(data, size));
}

HRESULT SBitmap::Save(LPCWSTR path, LPCWSTR mimeType) const
{
    IImgDecoderFactory* decoder = m_factory ? m_factory->GetImgDecoderFactory() : nullptr;
    if (!decoder || !m_bits) return E_FAIL;
    ::GdiFlush();
    return decoder->SaveImage(m_bits, m_size.cx, m_size.cy, path, mimeType);
}

}  // namespace SOUI
