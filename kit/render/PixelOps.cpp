/*
 * Fills, copies, scales, tiles and masks premultiplied 32-bit pixels in plain loops. In each call
 * rc is the part of the surface to write; it must already be clipped, as no function checks it
 * against the surface or the source. Stretch and Tile also take the full destination rectangle, so
 * that a partial repaint samples the same source pixels as a full one. Stretch first has Taps work
 * out the sampling positions for each axis, then runs the loop for the chosen mode.
 */
#include "kit/render/PixelOps.h"

#include <algorithm>
#include <vector>

namespace SOUI::pixel {

uint32_t PremultiplyColor(COLORREF cr)
{
    uint32_t a = (cr >> 24) & 0xFF, r = cr & 0xFF, g = (cr >> 8) & 0xFF, b = (cr >> 16) & 0xFF;
    // Red moves from the low byte of cr to bits 16 to 23, and blue goes the other way. Alpha is
    // added after the scaling, which would otherwise multiply it by itself.
    return Scale((r << 16) | (g << 8) | b, a) | (a << 24);
}

void Fill(const Surface& s, const RECT& rc, uint32_t pm)
{
    // An opaque colour hides what lies below, so it can overwrite without reading the surface.
    if ((pm >> 24) == 255) return FillCopy(s, rc, pm);
    if (pm == 0) return;
    const uint32_t inv = 255 - (pm >> 24);
    for (int y = rc.top; y < rc.bottom; ++y) {
        uint32_t* p = s.Row(y);
        for (int x = rc.left; x < rc.right; ++x) p[x] = pm + Scale(p[x], inv);
    }
}

// Replaces pixels, alpha included, so a pm of 0 clears the area where Fill would leave it alone.
void FillCopy(const Surface& s, const RECT& rc, uint32_t pm)
{
    for (int y = rc.top; y < rc.bottom; ++y) std::fill(s.Row(y) + rc.left, s.Row(y) + rc.right, pm);
}

void Blit(const Surface& d, const RECT& rc, const Source& src, int sx, int sy, uint8_t alpha)
{
    for (int y = rc.top; y < rc.bottom; ++y) {
        uint32_t* p = d.Row(y);
        // Offset by rc.left so that the same x indexes both source and destination; (sx, sy) is
        // the source pixel that lands on the top left of rc.
        const uint32_t* q = src.Row(sy + (y - rc.top)) + sx - rc.left;
        if (alpha == 255) {
            for (int x = rc.left; x < rc.right; ++x) p[x] = Over(q[x], p[x]);
        } else {
            for (int x = rc.left; x < rc.right; ++x) p[x] = Over(Scale(q[x], alpha), p[x]);
        }
    }
}

void BlitCopy(const Surface& d, const RECT& rc, const Source& src, int sx, int sy)
{
    for (int y = rc.top; y < rc.bottom; ++y) {
        const uint32_t* q = src.Row(sy + (y - rc.top)) + sx;
        std::copy(q, q + (rc.right - rc.left), d.Row(y) + rc.left);
    }
}

namespace {

// One axis of a scaling: for each destination pixel, where it samples.
struct Tap {
    int i0, i1;  // source indices (bilinear: the two neighbours; box: [i0, i1))
    uint32_t w;  // bilinear weight of i1, 0..256
};

enum class Mode { kNearest, kBilinear, kBox };

// Computes taps for destination pixels from up to but excluding to, with k counted from dstStart.
// That range must lie within the full destination, since the nearest and box cases do not clamp.
// The products are taken in 64 bits so that large sizes do not overflow.
std::vector<Tap> Taps(int dstLen, int srcStart, int srcLen, int from, int to, int dstStart, Mode mode)
{
    std::vector<Tap> taps;
    taps.reserve(size_t(to - from));
    for (int i = from; i < to; ++i) {
        const int64_t k = i - dstStart;
        Tap t{};
        if (mode == Mode::kNearest) {
            // Samples at the pixel centre: for 2 source pixels spread over 4, k = 0 to 3 picks 0,
            // 0, 1, 1.
            t.i0 = srcStart + int(((2 * k + 1) * srcLen) / (2 * int64_t(dstLen)));
        } else if (mode == Mode::kBox) {
            // The start rounds down and the end rounds up, so boxes may share a pixel: 5 source
            // pixels into 2 give [0, 3) and [2, 5). The max keeps at least one pixel in each box,
            // which the averaging later divides by.
            int a = int(k * srcLen / dstLen), b = int(((k + 1) * srcLen + dstLen - 1) / dstLen);
            t.i0 = srcStart + a;
            t.i1 = srcStart + std::max(b, a + 1);
        } else {
            // Pixel centres: source position = (k + 0.5) * srcLen / dstLen - 0.5, in 1/256.
            int64_t pos = ((2 * k + 1) * srcLen * 256) / (2 * int64_t(dstLen)) - 128;
            // For 2 source pixels over 4, the positions are -64, 64, 192 and 320, clamped to 0,
            // 64, 192 and 256. The outer pixels thus repeat the border instead of reading beyond
            // srcRect.
            pos = std::clamp<int64_t>(pos, 0, int64_t(srcLen - 1) * 256);
            t.i0 = srcStart + int(pos >> 8);
            t.i1 = std::min(t.i0 + 1, srcStart + srcLen - 1);
            t.w = uint32_t(pos & 0xFF);
        }
        taps.push_back(t);
    }
    return taps;
}

inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t w)
{
    // a + (b - a) * w / 256 per channel, w in 0..256.
    const uint32_t iw = 256 - w;
    // Two channels are blended in one word with 16 bits each; the largest sum, 255 * 256 = 65280,
    // cannot carry into its neighbour.
    uint32_t rb = ((a & 0x00FF00FFu) * iw + (b & 0x00FF00FFu) * w) >> 8;
    uint32_t ag = (((a >> 8) & 0x00FF00FFu) * iw + ((b >> 8) & 0x00FF00FFu) * w);
    return (rb & 0x00FF00FFu) | (ag & 0xFF00FF00u);
}

}  // namespace

void Stretch(const Surface& d, const RECT& dstFull, const RECT& rc, const Source& src, const RECT& srcRect, int filter,
             uint8_t alpha)
{
    const int dw = dstFull.right - dstFull.left, dh = dstFull.bottom - dstFull.top;
    const int sw = srcRect.right - srcRect.left, sh = srcRect.bottom - srcRect.top;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
    // At equal sizes the taps would be one to one, so Blit gives the result directly.
    if (dw == sw && dh == sh) {
        RECT r = rc;
        Blit(d, r, src, srcRect.left + (rc.left - dstFull.left), srcRect.top + (rc.top - dstFull.top), alpha);
        return;
    }
    // Box needs both axes at half or less: 100 x 100 to 50 x 50 qualifies with filter 2, while 100
    // x 100 to 40 x 80 stays bilinear.
    Mode mode = Mode::kNearest;
    // Bilinear sampling skips source pixels only when shrinking past half.
    if (filter >= 2 && dw * 2 <= sw && dh * 2 <= sh)
        mode = Mode::kBox;
    else if (filter >= 1)
        mode = Mode::kBilinear;
    const std::vector<Tap> xs = Taps(dw, srcRect.left, sw, rc.left, rc.right, dstFull.left, mode);
    const std::vector<Tap> ys = Taps(dh, srcRect.top, sh, rc.top, rc.bottom, dstFull.top, mode);
    const size_t width = size_t(rc.right - rc.left);
    auto put = [alpha](uint32_t* p, uint32_t s) { *p = Over(alpha == 255 ? s : Scale(s, alpha), *p); };
    if (mode == Mode::kNearest) {
        for (int y = rc.top; y < rc.bottom; ++y) {
            const uint32_t* r = src.Row(ys[size_t(y - rc.top)].i0);
            uint32_t* p = d.Row(y) + rc.left;
            for (size_t i = 0; i < width; ++i) put(p + i, r[xs[i].i0]);
        }
        return;
    }
    if (mode == Mode::kBilinear) {
        // Each source row is blended across once and kept while the next
        // destination rows sample it again (enlarging reuses rows many
        // times); the vertical blend then costs one step per pixel.
        struct CachedRow {
            int index = -1;
            std::vector<uint32_t> px;
        } cache[2];
        cache[0].px.resize(width);
        cache[1].px.resize(width);
        int older = 0;
        auto across = [&](int sy) -> const uint32_t* {
            for (int k = 0; k < 2; ++k) {
                if (cache[k].index == sy) {
                    // Marks the other slot for replacement, so fetching the row for h1 cannot
                    // overwrite the one h0 points to.
                    older = k ^ 1;
                    return cache[k].px.data();
                }
            }
            CachedRow& c = cache[older];
            older ^= 1;
            const uint32_t* r = src.Row(sy);
            for (size_t i = 0; i < width; ++i) c.px[i] = Lerp(r[xs[i].i0], r[xs[i].i1], xs[i].w);
            c.index = sy;
            return c.px.data();
        };
        for (int y = rc.top; y < rc.bottom; ++y) {
            const Tap& ty = ys[size_t(y - rc.top)];
            const uint32_t* h0 = across(ty.i0);
            const uint32_t* h1 = across(ty.i1);
            uint32_t* p = d.Row(y) + rc.left;
            for (size_t i = 0; i < width; ++i) put(p + i, Lerp(h0[i], h1[i], ty.w));
        }
        return;
    }
    for (int y = rc.top; y < rc.bottom; ++y) {
        const Tap& ty = ys[size_t(y - rc.top)];
        uint32_t* p = d.Row(y);
        for (int x = rc.left; x < rc.right; ++x) {
            const Tap& tx = xs[size_t(x - rc.left)];
            uint64_t sum[4] = {0, 0, 0, 0};
            for (int sy = ty.i0; sy < ty.i1; ++sy) {
                const uint32_t* r = src.Row(sy);
                for (int sx = tx.i0; sx < tx.i1; ++sx) {
                    const uint32_t v = r[sx];
                    sum[0] += v & 0xFF, sum[1] += (v >> 8) & 0xFF, sum[2] += (v >> 16) & 0xFF, sum[3] += v >> 24;
                }
            }
            const uint64_t n = uint64_t(ty.i1 - ty.i0) * uint64_t(tx.i1 - tx.i0);
            // Adding n / 2 rounds to nearest: a sum of 255 over 4 pixels gives 257 / 4 = 64.
            // Averaging premultiplied values means that fully transparent pixels add no colour.
            const uint32_t s = uint32_t((sum[0] + n / 2) / n) | uint32_t((sum[1] + n / 2) / n) << 8 |
                uint32_t((sum[2] + n / 2) / n) << 16 | uint32_t((sum[3] + n / 2) / n) << 24;
            put(p + x, s);
        }
    }
}

void Tile(const Surface& d, const RECT& dstFull, const RECT& rc, const Source& src, const RECT& srcRect, uint8_t alpha)
{
    const int sw = srcRect.right - srcRect.left, sh = srcRect.bottom - srcRect.top;
    if (sw <= 0 || sh <= 0) return;
    for (int y = rc.top; y < rc.bottom; ++y) {
        const uint32_t* q = src.Row(srcRect.top + (y - dstFull.top) % sh) + srcRect.left;
        uint32_t* p = d.Row(y);
        // The phase counts from dstFull: with a tile 10 wide and rc starting 23 pixels in, sx
        // starts at 3. rc must not begin left of or above dstFull, as the remainder would turn
        // negative.
        int sx = (rc.left - dstFull.left) % sw;
        for (int x = rc.left; x < rc.right; ++x) {
            const uint32_t s = q[sx];
            p[x] = Over(alpha == 255 ? s : Scale(s, alpha), p[x]);
            if (++sx == sw) sx = 0;
        }
    }
}

void FillMask(const Surface& d, const RECT& rc, const uint32_t* mask, int maskStride, POINT maskOrg,
              MaskChannel channel, uint32_t pm)
{
    if (pm == 0) return;
    for (int y = rc.top; y < rc.bottom; ++y) {
        // maskOrg is the surface position of the mask's first pixel, and maskStride counts pixels,
        // not bytes. Shifting by maskOrg.x lets x index mask and surface alike.
        const uint32_t* m = mask + size_t(y - maskOrg.y) * size_t(maskStride) - maskOrg.x;
        uint32_t* p = d.Row(y);
        for (int x = rc.left; x < rc.right; ++x) {
            const uint32_t v = m[x];
            uint32_t c;
            if (channel == MaskChannel::kAlpha) {
                c = v >> 24;
            } else {
                // The mean of the three colour bytes; the added 1 rounds to nearest, so a sum of
                // 254 gives 85 and 253 gives 84.
                c = ((v & 0xFF) + ((v >> 8) & 0xFF) + ((v >> 16) & 0xFF) + 1) / 3;
            }
            if (c == 0) continue;
            p[x] = Over(c == 255 ? pm : Scale(pm, c), p[x]);
        }
    }
}

}  // namespace SOUI::pixel
