// An image decoded by GDI+ (with the factory's fast paths: a PNG by the
// system's PNG decoder straight, a plain animated GIF by the kit itself):
// every frame wanted converted to premultiplied BGRA. The kit's bound on a
// GIF (SGifDecoder.h) holds for both paths: a GIF over it is refused from
// its blocks before anything decodes it, and GDI+'s own view of a picture
// is checked again before its frames are taken.
#pragma once

#include <objidl.h>

#include <cstdint>
#include <vector>

#include "kit/render/IImgDecoder.h"
#include "kit/render/SPngDecoder.h"

namespace SOUI {

class SImgFrame_GDIP : public IImgFrame {
public:
    SImgFrame_GDIP(CSize size, std::vector<uint32_t> pixels, int delayMs)
        : m_size(size), m_pixels(std::move(pixels)), m_delay(delayMs)
    {
    }
    virtual ~SImgFrame_GDIP() = default;

    CSize GetSize() const override { return m_size; }
    const void* GetPixels() const override { return m_pixels.data(); }
    int GetDelay() const override { return m_delay; }

private:
    CSize m_size;
    std::vector<uint32_t> m_pixels;
    int m_delay;
};

class SImgX_GDIP : public TObjRefImpl<IImgX> {
public:
    // `owner` keeps GDI+ (and `png`, which it owns) alive while the image
    // can still decode.
    explicit SImgX_GDIP(IImgDecoderFactory* owner, SPngDecoder* png = nullptr) : m_owner(owner), m_png(png) {}

    void SetMaxFrames(int frames) override { m_maxFrames = frames > 0 ? size_t(frames) : 0; }
    int LoadFromMemory(const void* data, size_t size) override;
    int LoadFromFile(LPCWSTR path) override;
    int GetFrameCount() const override { return int(m_frames.size()); }
    const IImgFrame* GetFrame(int index) const override;

private:
    int LoadFromStream(IStream* stream);

    SAutoRefPtr<IImgDecoderFactory> m_owner;
    SPngDecoder* m_png;
    size_t m_maxFrames = 0;
    std::vector<SImgFrame_GDIP> m_frames;
};

}  // namespace SOUI
