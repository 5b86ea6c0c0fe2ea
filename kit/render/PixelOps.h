// Pixel loops of the render target over premultiplied BGRA surfaces. Every
// rectangle given here is in surface coordinates and already limited to the
// surface; the callers intersect with the clip.
#pragma once

#include <windows.h>

#include <cstdint>

namespace SOUI::pixel {

struct Surface {
    uint32_t* bits = nullptr;
    int width = 0;  // the stride is width pixels
    int height = 0;
    uint32_t* Row(int y) const { return bits + size_t(y) * size_t(width); }
};

struct Source {
    const uint32_t* bits = nullptr;
    int stride = 0;  // pixels
    const uint32_t* Row(int y) const { return bits + size_t(y) * size_t(stride); }
};

// x * f / 255, rounded, on each of the four channels (f in 0..255).
inline uint32_t Scale(uint32_t p, uint32_t f)
{
    uint32_t rb = (p & 0x00FF00FFu) * f + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((p >> 8) & 0x00FF00FFu) * f + 0x00800080u;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return rb | ag;
}

// Premultiplied source over destination.
inline uint32_t Over(uint32_t s, uint32_t d)
{
    uint32_t sa = s >> 24;
    if (sa == 255) return s;
    if (s == 0) return d;
    return s + Scale(d, 255 - sa);
}

// The kit colour 0xAABBGGRR as a premultiplied 0xAARRGGBB pixel.
uint32_t PremultiplyColor(COLORREF cr);

void Fill(const Surface& s, const RECT& rc, uint32_t pm);      // source over
void FillCopy(const Surface& s, const RECT& rc, uint32_t pm);  // replace

// Source pixels at (sx, sy) onto rc at their own size; `alpha` scales them.
void Blit(const Surface& d, const RECT& rc, const Source& src, int sx, int sy, uint8_t alpha);
void BlitCopy(const Surface& d, const RECT& rc, const Source& src, int sx, int sy);

// `srcRect` of the source scaled onto `dstFull`; only the pixels inside
// `rc` (a part of dstFull) are written. filter: 0 nearest, 1 bilinear, 2-3
// bilinear, or a box average when shrinking to half or less.
void Stretch(const Surface& d, const RECT& dstFull, const RECT& rc, const Source& src, const RECT& srcRect, int filter,
             uint8_t alpha);
// `srcRect` repeated over `dstFull` from its top left; only `rc` is written.
void Tile(const Surface& d, const RECT& dstFull, const RECT& rc, const Source& src, const RECT& srcRect, uint8_t alpha);

// The colour through an 8-bit coverage read from the given channel of a
// 32-bit mask whose pixel (0, 0) lies at surface point `maskOrg`.
enum class MaskChannel { kAlpha, kGrey };
void FillMask(const Surface& d, const RECT& rc, const uint32_t* mask, int maskStride, POINT maskOrg,
              MaskChannel channel, uint32_t pm);

}  // namespace SOUI::pixel
