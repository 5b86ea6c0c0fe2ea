// The image decoder over GDI+ (PNG, BMP, JPEG, GIF with its frames, ICO);
// PNG pictures from memory go to the system's PNG decoder straight.
#pragma once

#include "kit/render/GdiplusSession.h"
#include "kit/render/IImgDecoder.h"
#include "kit/render/SPngDecoder.h"

namespace SOUI {

class SImgDecoderFactory_GDIP : public TObjRefImpl<IImgDecoderFactory> {
public:
    SImgDecoderFactory_GDIP() = default;

    // The name the program chooses this decoder by.
    static constexpr LPCWSTR kName = L"imgdecoder-gdip";

    bool IsValid() const { return m_gdiplus.IsStarted(); }

    HRESULT CreateImgX(IImgX** ppImg) override;
    HRESULT SaveImage(const void* bits, int w, int h, LPCWSTR path, LPCWSTR mimeType) override;
    LPCWSTR GetDescription() const override { return kName; }

private:
    GdiplusSession m_gdiplus;
    SPngDecoder m_png;
};

// The decoder of the given name; only "imgdecoder-gdip" exists.
HRESULT CreateImgDecoderFactory(LPCWSTR name, IImgDecoderFactory** ppFactory);

}  // namespace SOUI
