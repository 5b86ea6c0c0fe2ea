// The render layer's bitmap: a top-down 32-bit DIB section holding
// premultiplied BGRA pixels.
#pragma once

#include "base/Handles.h"
#include "kit/render/IBitmap.h"
#include "kit/render/IImgDecoder.h"

namespace SOUI {

struct IRenderFactory;

class SBitmap : public TObjRefImpl<IBitmap> {
public:
    // `factory` (may be null) gives the image decoder for the Load calls.
    explicit SBitmap(IRenderFactory* factory);
    ~SBitmap() override;
    SBitmap(const SBitmap&) = delete;
    SBitmap& operator=(const SBitmap&) = delete;

    HRESULT Init(int w, int h, const void* bits) override;
    HRESULT LoadFromFile(LPCWSTR path) override;
    HRESULT LoadFromMemory(const void* data, size_t size) override;
    HRESULT Save(LPCWSTR path, LPCWSTR mimeType) const override;

    int Width() const override { return m_size.cx; }
    int Height() const override { return m_size.cy; }
    CSize Size() const override { return m_size; }
    const void* GetPixelBits() const override { return m_bits; }
    void* LockPixelBits() override;
    void UnlockPixelBits(void* bits) override {}
    HBITMAP GetBitmap() const override { return m_dib.get(); }

private:
    HRESULT LoadFrom(IImgX* img, int frames);
    void Free();
    void Count(int sign) const;

    SAutoRefPtr<IRenderFactory> m_factory;
    base::UniqueBitmap m_dib;
    void* m_bits = nullptr;
    CSize m_size;
    bool m_decoded = false;  // the pixels came from an image file
};

// The pixels that the live bitmaps hold: all of them, and those decoded from
// image files among them (the rest are surfaces drawn into).
struct BitmapMemory {
    size_t bitmaps = 0;
    uint64_t bytes = 0;
    size_t decoded = 0;
    uint64_t decodedBytes = 0;
};
BitmapMemory LiveBitmapMemory();

// A top-down 32-bit DIB section of w x h (both > 0); null on failure.
HBITMAP CreateDib32(int w, int h, void** bits);

}  // namespace SOUI
