// An animated image skin (element "gif"): the frames of a GIF (or of any
// image the decoder reads; a still image is one frame), fully composed by
// the decoder, each with its display time.
// Attributes: src ("TYPE:NAME" of an image resource; a bare name is an IMG
// resource), filter (none/low/medium/high, for drawing at another size).
// A frame is drawn stretched over the rectangle it is given; the skin's
// size is the image's size at the skin's scale.
#pragma once

#include "kit/core/SSkinAni.h"
#include "kit/render/IBitmap.h"

#include <vector>

namespace SOUI {

struct IImgX;

class SSkinGif : public SSkinAni {
    SOUI_CLASS_NAME(SSkinGif, SSkinAni, L"gif")

public:
    CSize GetSkinSize() const override;
    int GetFrameCount() const override { return int(m_frames.size()); }
    int GetFrameDelay(int frame) const override;
    // The frame's pixels at the image's own size; null out of range.
    IBitmap* GetFrameImage(int frame) const;

    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading) override;
    // Replaces the frames with those of the image bytes; returns how many
    // frames were decoded (0: the skin is empty).
    int LoadFromMemory(const void* data, size_t size);
    int LoadFromFile(LPCWSTR path);

protected:
    void DrawState(IRenderTarget* rt, const CRect& rc, int state, BYTE alpha) const override;

private:
    int TakeFrames(const IImgX* img);

    struct Frame {
        SAutoRefPtr<IBitmap> image;
        int delayMs = 0;
    };
    std::vector<Frame> m_frames;
    UINT m_filter = 2;
};

}  // namespace SOUI
