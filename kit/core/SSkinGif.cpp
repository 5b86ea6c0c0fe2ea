/*
 * Decodes an image into a list of bitmaps with display times and draws the one whose index is the
 * state. Both loaders empty the list, decode through an image object from the current context's
 * render factory, and let TakeFrames build the bitmaps. Every stored frame has a non-null bitmap,
 * on which GetSkinSize depends. Loading therefore needs a current context with a render factory;
 * without them the skin stays empty and draws nothing.
 */
#include "kit/core/SSkinGif.h"

#include "kit/core/SUiContext.h"
#include "kit/render/IRenderFactory.h"

namespace SOUI {
namespace {

IRenderFactory* RenderFactory()
{
    SUiContext* ctx = SUiContext::Current();
    return ctx ? ctx->GetRenderFactory() : nullptr;
}

SAutoRefPtr<IImgX> NewImage()
{
    // Stays null when the context, the render factory or the decoder factory is absent, so callers
    // test the result before decoding.
    SAutoRefPtr<IImgX> img;
    IRenderFactory* rf = RenderFactory();
    IImgDecoderFactory* dec = rf ? rf->GetImgDecoderFactory() : nullptr;
    if (dec) dec->CreateImgX(&img);
    return img;
}

}  // namespace

HRESULT SSkinGif::SetAttribute(const SStringW& name, const SStringW& value, bool loading)
{
    if (name.EqualsNoCase(L"src")) {
        // The old frames go first, so a source that cannot be found leaves an empty skin rather
        // than the previous picture. The result is S_OK in either case.
        m_frames.clear();
        SUiContext* ctx = SUiContext::Current();
        SStringW type, resName;
        SplitResId(value, &type, &resName, L"IMG");
        std::vector<BYTE> data;
        if (ctx && ctx->GetRawBuffer(type, resName, &data)) LoadFromMemory(data.data(), data.size());
        return S_OK;
    }
    if (name.EqualsNoCase(L"filter")) {
        // A name the skin does not know draws smoothly.
        if (!ParseFilterLevel(value, &m_filter)) m_filter = kFilterMedium;
        return S_FALSE;
    }
    return SSkinAni::SetAttribute(name, value, loading);
}

int SSkinGif::LoadFromMemory(const void* data, size_t size)
{
    m_frames.clear();
    SAutoRefPtr<IImgX> img = NewImage();
    if (!img || img->LoadFromMemory(data, size) <= 0) return 0;
    return TakeFrames(img);
}

int SSkinGif::LoadFromFile(LPCWSTR path)
{
    m_frames.clear();
    SAutoRefPtr<IImgX> img = NewImage();
    if (!img || img->LoadFromFile(path) <= 0) return 0;
    return TakeFrames(img);
}

int SSkinGif::TakeFrames(const IImgX* img)
{
    IRenderFactory* rf = RenderFactory();
    if (!rf) return 0;
    // Frames gather in a local list that replaces m_frames at the end.
    std::vector<Frame> frames;
    frames.reserve(size_t(img->GetFrameCount()));
    for (int i = 0; i < img->GetFrameCount(); ++i) {
        const IImgFrame* f = img->GetFrame(i);
        if (!f) break;
        Frame frame;
        const CSize sz = f->GetSize();
        // A frame that fails ends the loop, but those before it are kept: if index 3 of 5 fails,
        // the skin has frames 0 to 2. Skipping it instead would shift the later indexes away from
        // the decoder's.
        if (FAILED(rf->CreateBitmapFromPixels(&frame.image, sz.cx, sz.cy, f->GetPixels())) || !frame.image) break;
        frame.delayMs = f->GetDelay();
        frames.push_back(std::move(frame));
    }
    m_frames = std::move(frames);
    return int(m_frames.size());
}

int SSkinGif::GetFrameDelay(int frame) const
{
    if (frame < 0 || frame >= int(m_frames.size())) return kDefaultFrameDelayMs;
    // GIF delays of 0 or 1 hundredths are "as fast as possible" in the file
    // but shown at the default rate everywhere; a player must not spin.
    const int d = m_frames[size_t(frame)].delayMs;
    // Delays are in milliseconds here, so one hundredth is 10 and becomes 100, while 20 is kept.
    return d <= 10 ? kDefaultFrameDelayMs : d;
}

IBitmap* SSkinGif::GetFrameImage(int frame) const
{
    if (frame < 0 || frame >= int(m_frames.size())) return nullptr;
    // The frame list holds the reference; a caller that keeps the bitmap across a reload needs its
    // own.
    return m_frames[size_t(frame)].image;
}

CSize SSkinGif::GetSkinSize() const
{
    if (m_frames.empty()) return CSize();
    // The first frame speaks for all of them. The bitmaps keep their own size and only the
    // reported size is scaled: 33 pixels at 150 % give 50.
    const CSize sz = m_frames.front().image->Size();
    return CSize(MulDiv(sz.cx, m_nScale, 100), MulDiv(sz.cy, m_nScale, 100));
}

void SSkinGif::DrawState(IRenderTarget* rt, const CRect& rc, int state, BYTE alpha) const
{
    IBitmap* img = GetFrameImage(state);
    // An empty skin still reports one state, so state 0 can be asked for with no frame behind it.
    if (!img) return;
    rt->DrawBitmapEx(&rc, img, nullptr, MakeExpandMode(EM_STRETCH, m_filter), alpha);
}

}  // namespace SOUI
