#pragma once
// Shared set-up of the render tests: a render factory joined with the GDI+
// decoder, a target to draw into, and pixel probes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kit/core/SObjRef.h"
#include "kit/render/IRenderFactory.h"

namespace kittest {

// The test font (TestFont.h) registered in this process under "KitBoxes".
inline constexpr wchar_t kBoxFont[] = L"KitBoxes";
void RegisterBoxFont();

// Premultiplied 0xAARRGGBB.
inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return a << 24 | r << 16 | g << 8 | b;
}
// The kit colour 0xAABBGGRR.
inline COLORREF Kit(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255)
{
    return COLORREF(a << 24 | b << 16 | g << 8 | r);
}

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void NewTarget(int w, int h);
    uint32_t Px(int x, int y) const;
    // Number of pixels in [x0, x1) x [y0, y1) whose alpha is not 0.
    int Inked(int x0, int y0, int x1, int y1) const;
    // The smallest rectangle holding every pixel with alpha (empty if none).
    RECT InkBox() const;
    SOUI::SAutoRefPtr<SOUI::IFont> Font(const wchar_t* face, int px, bool bold = false);

    SOUI::SAutoRefPtr<SOUI::IRenderFactory> factory;
    SOUI::SAutoRefPtr<SOUI::IRenderTarget> rt;
};

}  // namespace kittest
