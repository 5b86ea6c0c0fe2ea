/*
 * Prepares a factory with its decoder and a 100 x 60 target for each render test, and reads the
 * surface back pixel by pixel. SetUp must run before any drawing or font creation, since both go
 * through the factory it attaches. Px does the reading for Inked and InkBox, which count a pixel
 * as ink once its alpha is not 0.
 */
#include "tests/kit/render/RenderFixture.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "tests/kit/render/TestFont.h"
#include "kit/render/SImgDecoderFactory_GDIP.h"
#include "kit/render/SRenderFactory_Skia.h"

namespace kittest {

void RegisterBoxFont()
{
    static std::once_flag once;
    // SetUp runs for every test, but the font is registered once per process.
    std::call_once(once, [] {
        static std::vector<uint8_t> font = BuildTestFont(kBoxFont);
        DWORD count = 0;
        ASSERT_NE(AddFontMemResourceEx(font.data(), DWORD(font.size()), nullptr, &count), nullptr);
    });
}

void RenderTest::SetUp()
{
    RegisterBoxFont();
    factory.Attach(new SOUI::SRenderFactory_Skia());
    SOUI::SAutoRefPtr<SOUI::IImgDecoderFactory> decoder;
    ASSERT_EQ(SOUI::CreateImgDecoderFactory(L"imgdecoder-gdip", &decoder), S_OK);
    factory->SetImgDecoderFactory(decoder);
    NewTarget(100, 60);
}

void RenderTest::NewTarget(int w, int h)
{
    ASSERT_EQ(factory->CreateRenderTarget(&rt, w, h), S_OK);
}

uint32_t RenderTest::Px(int x, int y) const
{
    const auto* bits = static_cast<const uint32_t*>(rt->GetCurrentBitmap()->GetPixelBits());
    // Rows follow each other without padding: in a target 100 wide, (5, 2) is element 205. The
    // point must lie inside the target.
    return bits[size_t(y) * size_t(rt->GetSize().cx) + size_t(x)];
}

int RenderTest::Inked(int x0, int y0, int x1, int y1) const
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += (Px(x, y) >> 24) != 0;
    return n;
}

RECT RenderTest::InkBox() const
{
    // Starts inside out so that the first inked pixel sets all four sides; if none is found, left
    // is still greater than right.
    RECT box = {LONG_MAX, LONG_MAX, LONG_MIN, LONG_MIN};
    const SIZE sz = rt->GetSize();
    for (int y = 0; y < sz.cy; ++y)
        for (int x = 0; x < sz.cx; ++x)
            if (Px(x, y) >> 24) {
                box.left = std::min<LONG>(box.left, x), box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1), box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    if (box.left > box.right) box = RECT{0, 0, 0, 0};
    return box;
}

SOUI::SAutoRefPtr<SOUI::IFont> RenderTest::Font(const wchar_t* face, int px, bool bold)
{
    LOGFONTW lf = {};
    // A negative height asks for the character height rather than the cell height.
    lf.lfHeight = -px;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    // The structure was zeroed, so a name cut at this length still ends in a null.
    wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    SOUI::SAutoRefPtr<SOUI::IFont> font;
    EXPECT_EQ(factory->CreateFont(&font, lf), S_OK);
    return font;
}

}  // namespace kittest
