// A bitmap of the render layer: 32-bit premultiplied BGRA pixels (a DWORD
// reads 0xAARRGGBB), rows from the top, stride = width * 4. This is the
// layout AlphaBlend, UpdateLayeredWindow and GDI+'s PixelFormat32bppPARGB
// use, so pixels pass to all of them without conversion.
#pragma once

#include <windows.h>

#include "kit/core/SGeometry.h"
#include "kit/core/SObjRef.h"

namespace SOUI {

struct IBitmap : IObjRef {
    // Makes a bitmap of w x h; `bits` (premultiplied, stride w * 4) may be
    // null for a fully transparent one. A 0 x 0 bitmap is valid and empty.
    virtual HRESULT Init(int w, int h, const void* bits) = 0;
    // Decodes an image file or image bytes (PNG, BMP, GIF first frame, JPEG,
    // ICO) through the factory's image decoder.
    virtual HRESULT LoadFromFile(LPCWSTR path) = 0;
    virtual HRESULT LoadFromMemory(const void* data, size_t size) = 0;
    // Encodes the pixels; `mimeType` such as L"image/png".
    virtual HRESULT Save(LPCWSTR path, LPCWSTR mimeType) const = 0;

    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual CSize Size() const = 0;
    // Null for an empty bitmap.
    virtual const void* GetPixelBits() const = 0;
    virtual void* LockPixelBits() = 0;
    virtual void UnlockPixelBits(void* bits) = 0;
    // The DIB section holding the pixels (owned by the bitmap; null when
    // empty), for GDI calls such as AlphaBlend.
    virtual HBITMAP GetBitmap() const = 0;
};

}  // namespace SOUI
