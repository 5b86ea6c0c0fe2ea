// Image decoding: an image is one or more frames of premultiplied BGRA
// pixels (see IBitmap.h); a GIF's frames come fully composed, each with its
// display time.
#pragma once

#include <windows.h>

#include "kit/core/SGeometry.h"
#include "kit/core/SObjRef.h"

namespace SOUI {

struct IImgFrame {
    virtual CSize GetSize() const = 0;
    virtual const void* GetPixels() const = 0;  // premultiplied, stride width * 4
    virtual int GetDelay() const = 0;           // milliseconds, 0 when not animated

protected:
    ~IImgFrame() = default;
};

struct IImgX : IObjRef {
    // The most frames the loads decode (0, the default: all); a picture
    // shown as one bitmap asks for its first frame alone.
    virtual void SetMaxFrames(int frames) = 0;
    // Both return the number of frames decoded (0 on failure, and for a
    // picture over the decoder's bound).
    virtual int LoadFromMemory(const void* data, size_t size) = 0;
    virtual int LoadFromFile(LPCWSTR path) = 0;
    virtual int GetFrameCount() const = 0;
    // Owned by the image; null for an index out of range.
    virtual const IImgFrame* GetFrame(int index) const = 0;
};

struct IImgDecoderFactory : IObjRef {
    virtual HRESULT CreateImgX(IImgX** ppImg) = 0;
    // Encodes premultiplied pixels to a file; `mimeType` such as L"image/png".
    virtual HRESULT SaveImage(const void* bits, int w, int h, LPCWSTR path, LPCWSTR mimeType) = 0;
    virtual LPCWSTR GetDescription() const = 0;
};

}  // namespace SOUI
