/*
 * Decodes a picture from a file or from bytes in memory, cuts it to an ellipse when asked, and
 * holds it for drawing. Both loaders take the same path: PrepareDecode drops the old picture and
 * copies target and shape under the lock, the factory decodes without it, and Store cuts the
 * result and swaps it in under the lock. The has-URL flag is read at both ends, so a URL cleared
 * meanwhile leaves nothing stored. A SetTarget made during a decode counts only from the next one.
 */
#include "uikit/CustomControls/CASyncBitmap.h"

#include <objidl.h>
#include <gdiplus.h>

#include <memory>

namespace SOUI {
namespace {

// A kit bitmap from a GDI+ bitmap, read as premultiplied ARGB.
SAutoRefPtr<IBitmap> ToKitBitmap(IRenderFactory* factory, Gdiplus::Bitmap& bmp)
{
    SAutoRefPtr<IBitmap> out;
    const UINT w = bmp.GetWidth(), h = bmp.GetHeight();
    if (!factory || w == 0 || h == 0) return out;
    Gdiplus::Rect all(0, 0, INT(w), INT(h));
    Gdiplus::BitmapData data{};
    if (bmp.LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &data) != Gdiplus::Ok) return out;
    std::unique_ptr<BYTE[]> packed;
    const BYTE* bits = static_cast<const BYTE*>(data.Scan0);
    // The kit is given tightly packed rows of w * 4 bytes, 12 for a width of 3, so rows with
    // another stride are copied together first. The signed row offset also handles a negative
    // stride, where each next row lies lower in memory.
    if (data.Stride != INT(w * 4)) {
        packed.reset(new BYTE[size_t(w) * h * 4]);
        for (UINT y = 0; y < h; ++y)
            memcpy(packed.get() + size_t(y) * w * 4, bits + ptrdiff_t(y) * data.Stride, size_t(w) * 4);
        bits = packed.get();
    }
    IBitmap* made = nullptr;
    if (SUCCEEDED(factory->CreateBitmapFromPixels(&made, INT(w), INT(h), bits)) && made) out.Attach(made);
    // Unlocked only after the kit bitmap is made, because bits may still point into the locked
    // data.
    bmp.UnlockBits(&data);
    return out;
}

}  // namespace

CASyncBitmap::CASyncBitmap(IRenderFactory* factory) : m_factory(factory)
{
}

CASyncBitmap::~CASyncBitmap()
{
    // GDI+ objects must be gone before the session ends.
    m_picture = nullptr;
}

void CASyncBitmap::SetHasUrl(bool has)
{
    // The flag is cleared before the lock is taken. A Store that already holds the lock finishes
    // and its picture is dropped here; one that comes later sees the flag clear and stores
    // nothing.
    m_hasUrl.store(has ? 1 : 0);
    if (!has) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_picture = nullptr;
    }
}

void CASyncBitmap::SetTarget(const CRect& rc, int shape)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_target = rc;
    m_shape = shape;
}

CRect CASyncBitmap::GetTarget() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_target;
}

int CASyncBitmap::GetShape() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_shape;
}

bool CASyncBitmap::HasPicture() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Tells only whether a picture is held and does not look at the has-URL flag, whereas
    // WithPicture needs both.
    return m_picture != nullptr;
}

bool CASyncBitmap::PrepareDecode(CRect* target, int* shape, bool* heldBefore)
{
    std::lock_guard<std::mutex> lock(m_lock);
    *heldBefore = m_picture != nullptr;
    if (!HasUrl()) return false;
    // A decode that fails leaves the placeholder skin alone on screen.
    m_picture = nullptr;
    *target = m_target;
    *shape = m_shape;
    return true;
}

bool CASyncBitmap::Store(SAutoRefPtr<IBitmap> decoded, const CRect& target, int shape)
{
    if (!decoded) return false;
    // Only the circle uses the target; with kShapeNone the picture keeps its decoded size. The cut
    // happens before the lock is taken, so drawing does not wait for it.
    if (shape == kShapeCircle) {
        decoded = CutToCircle(decoded, target);
        if (!decoded) return false;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    // The URL may have been cleared while this one decoded.
    if (!HasUrl()) return false;
    m_picture = decoded;
    return true;
}

bool CASyncBitmap::LoadFromFile(const std::wstring& path)
{
    CRect target;
    int shape = kShapeNone;
    bool held = false;
    if (!PrepareDecode(&target, &shape, &held)) return held;
    // From here on a failure returns false with the old picture already gone, since PrepareDecode
    // dropped it.
    if (!m_factory) return false;
    IBitmap* bmp = nullptr;
    if (FAILED(m_factory->LoadBitmapFromFile(&bmp, path.c_str())) || !bmp) return false;
    SAutoRefPtr<IBitmap> decoded;
    decoded.Attach(bmp);
    if (decoded->Width() <= 0 || decoded->Height() <= 0) return false;
    return Store(decoded, target, shape);
}

bool CASyncBitmap::LoadFromMemory(const void* data, size_t length)
{
    CRect target;
    int shape = kShapeNone;
    bool held = false;
    if (!PrepareDecode(&target, &shape, &held)) return held;
    if (!data || length == 0 || !m_factory) return false;
    // Downloaded bytes go through the kit's decoder, whose size bound keeps a
    // small file of a huge picture from being decoded whole.
    IBitmap* bmp = nullptr;
    if (FAILED(m_factory->LoadBitmapFromMemory(&bmp, data, length)) || !bmp) return false;
    SAutoRefPtr<IBitmap> decoded;
    decoded.Attach(bmp);
    if (decoded->Width() <= 0 || decoded->Height() <= 0) return false;
    return Store(decoded, target, shape);
}

// Draws the picture as a brush inside an ellipse at its own size, then stretches that to the
// target. A 200 x 100 picture for an 80 x 80 target is first cut to a 200 x 100 ellipse, which the
// scaling turns into a circle.
SAutoRefPtr<IBitmap> CASyncBitmap::CutToCircle(IBitmap* picture, const CRect& target) const
{
    const int w = picture->Width(), h = picture->Height();
    const void* bits = picture->GetPixelBits();
    if (w <= 0 || h <= 0 || !bits) return nullptr;
    int tw = target.right - target.left, th = target.bottom - target.top;
    // Each side falls back separately: a target 80 wide and 0 high turns a 200 x 100 picture into
    // 80 x 100.
    if (tw < 1) tw = w;
    if (th < 1) th = h;
    // The decoded pixels are premultiplied: copy them as such.
    Gdiplus::Bitmap source(w, h, w * 4, PixelFormat32bppPARGB, static_cast<BYTE*>(const_cast<void*>(bits)));
    Gdiplus::Bitmap round(w, h, PixelFormat32bppPARGB);
    {
        // The inner scope ends the Graphics before the bitmap is read back or drawn from.
        Gdiplus::Graphics g(&round);
        g.Clear(Gdiplus::Color(0, 0, 0, 0));
        g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        Gdiplus::TextureBrush brush(&source, Gdiplus::WrapModeClamp);
        g.FillEllipse(&brush, 0, 0, w, h);
    }
    if (tw == w && th == h) return ToKitBitmap(m_factory, round);
    Gdiplus::Bitmap scaled(tw, th, PixelFormat32bppPARGB);
    {
        Gdiplus::Graphics g(&scaled);
        g.Clear(Gdiplus::Color(0, 0, 0, 0));
        g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBilinear);
        g.SetSmoothingMode(Gdiplus::SmoothingModeHighSpeed);
        g.DrawImage(&round, 0, 0, tw, th);
    }
    return ToKitBitmap(m_factory, scaled);
}

}  // namespace SOUI
