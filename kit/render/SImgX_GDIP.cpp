/*
 * Turns an encoded picture into premultiplied BGRA frames with display times. Data in memory goes
 * to the PNG decoder, then to the kit's GIF decoder, and to GDI+ when neither takes it; a GIF file
 * is read whole and follows the same path, while other files stream to GDI+. A load first drops
 * the earlier frames and returns the number it made, 0 for failure. GIFs are held to the decoding
 * bound before frames are converted.
 */
#include "kit/render/SImgX_GDIP.h"

#include "base/Com.h"
#include "kit/core/SKitLog.h"
#include "kit/render/SGifDecoder.h"

#include <objidl.h>
#include <gdiplus.h>
#include <shlwapi.h>

#include <algorithm>
#include <cwchar>
#include <memory>

namespace SOUI {
namespace {

// Delays in milliseconds, one for each frame. Frames without a stored value keep 0, as do all when
// the property can't be read.
std::vector<int> FrameDelays(Gdiplus::Bitmap& bmp, UINT frames)
{
    std::vector<int> delays(frames, 0);
    const UINT size = bmp.GetPropertyItemSize(PropertyTagFrameDelay);
    if (size < sizeof(Gdiplus::PropertyItem)) return delays;
    // The item and the values it points to share this buffer, so it is sized by GDI+ and must live
    // until the values are copied.
    std::vector<BYTE> buf(size);
    auto* item = reinterpret_cast<Gdiplus::PropertyItem*>(buf.data());
    if (bmp.GetPropertyItem(PropertyTagFrameDelay, size, item) != Gdiplus::Ok) return delays;
    // Hundredths of a second, one 32-bit value per frame.
    const UINT n = std::min<UINT>(frames, item->length / 4);
    for (UINT i = 0; i < n; ++i) delays[i] = static_cast<const LONG*>(item->value)[i] * 10;
    return delays;
}

void RefuseOverBound(const SGifLayout& layout)
{
    wchar_t line[160];
    swprintf(line, 160, L"picture over the decoding bound refused: %ldx%ld (frames to %ldx%ld), %llu frames",
             layout.screen.cx, layout.screen.cy, layout.extent.cx, layout.extent.cy,
             static_cast<unsigned long long>(layout.frames));
    KitLog(line);
}

}  // namespace

// The pointer goes into m_frames, so it is valid only until the next load.
const IImgFrame* SImgX_GDIP::GetFrame(int index) const
{
    if (index < 0 || index >= int(m_frames.size())) return nullptr;
    return &m_frames[size_t(index)];
}

int SImgX_GDIP::LoadFromStream(IStream* stream)
{
    m_frames.clear();
    std::unique_ptr<Gdiplus::Bitmap> bmp(Gdiplus::Bitmap::FromStream(stream));
    if (!bmp || bmp->GetLastStatus() != Gdiplus::Ok) return 0;
    const int w = int(bmp->GetWidth()), h = int(bmp->GetHeight());
    if (w <= 0 || h <= 0) return 0;

    GUID dimension = Gdiplus::FrameDimensionPage;
    UINT frames = 1;
    // Only the first dimension listed is used; a picture that lists none counts as one frame.
    if (bmp->GetFrameDimensionsCount() > 0) {
        bmp->GetFrameDimensionsList(&dimension, 1);
        frames = std::max<UINT>(bmp->GetFrameCount(&dimension), 1);
    }
    // A limit of 0 means every frame. `wanted` is at least 1, so the bound check below can't take
    // it for kAllGifFrames.
    const UINT wanted = m_maxFrames ? UINT(std::min<size_t>(frames, m_maxFrames)) : frames;
    // GDI+ may count a damaged GIF otherwise than its blocks read: its own
    // view is held to the bound before any frame is converted.
    GUID format = {};
    const bool gif = bmp->GetRawFormat(&format) == Gdiplus::Ok && IsEqualGUID(format, Gdiplus::ImageFormatGIF);
    const SGifLayout seen{CSize(w, h), CSize(w, h), frames};
    if ((gif && !GifWithinBound(seen, wanted)) || (wanted > 1 && !FramesWithinBound(CSize(w, h), wanted))) {
        RefuseOverBound(seen);
        return 0;
    }
    // Sized by `frames`, not `wanted`, so delays[i] exists for each frame converted.
    const std::vector<int> delays = frames > 1 ? FrameDelays(*bmp, frames) : std::vector<int>(1, 0);
    for (UINT i = 0; i < wanted; ++i) {
        // A frame that fails ends the loop, but those converted before it are kept and counted.
        if (frames > 1 && bmp->SelectActiveFrame(&dimension, i) != Gdiplus::Ok) break;
        std::vector<uint32_t> pixels(size_t(w) * size_t(h));
        // Locking with a caller buffer converts straight into it.
        Gdiplus::BitmapData data = {};
        data.Width = UINT(w);
        data.Height = UINT(h);
        data.Stride = w * 4;
        data.PixelFormat = PixelFormat32bppPARGB;
        data.Scan0 = pixels.data();
        Gdiplus::Rect rc(0, 0, w, h);
        if (bmp->LockBits(&rc, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf, PixelFormat32bppPARGB,
                          &data) != Gdiplus::Ok) {
            break;
        }
        bmp->UnlockBits(&data);
        m_frames.emplace_back(CSize(w, h), std::move(pixels), delays[i]);
    }
    return int(m_frames.size());
}

int SImgX_GDIP::LoadFromMemory(const void* data, size_t size)
{
    m_frames.clear();
    // The upper limit keeps the size within the UINT that the memory stream takes.
    if (!data || size == 0 || size > 0x7FFFFFFF) return 0;
    CSize pngSize;
    std::vector<uint32_t> pngPixels;
    if (m_png && m_png->Decode(data, size, &pngSize, &pngPixels)) {
        m_frames.emplace_back(pngSize, std::move(pngPixels), 0);
        return 1;
    }
    if (IsGif(data, size)) {
        // Read from the blocks alone, before either decoder allocates a
        // frame: GDI+ would otherwise convert every frame of any size.
        SGifLayout layout;
        // The result is not needed: if the screen descriptor is cut, the layout keeps its defaults
        // and the decoders below judge the data.
        ScanGif(data, size, &layout);
        if (!GifWithinBound(layout, m_maxFrames)) {
            RefuseOverBound(layout);
            return 0;
        }
        std::vector<SGifFrame> gifFrames;
        // When the kit's decoder declines, nothing has been added to m_frames and GDI+ gets the
        // same bytes. Without m_png this decoder is passed over too.
        if (m_png && DecodeGif(data, size, &pngSize, &gifFrames, m_maxFrames)) {
            for (SGifFrame& f : gifFrames) m_frames.emplace_back(pngSize, std::move(f.pixels), f.delayMs);
            return int(m_frames.size());
        }
    }
    const base::ComPtr<IStream> stream(::SHCreateMemStream(static_cast<const BYTE*>(data), UINT(size)));
    if (!stream) return 0;
    return LoadFromStream(stream.get());
}

int SImgX_GDIP::LoadFromFile(LPCWSTR path)
{
    m_frames.clear();
    if (!path) return 0;
    base::ComPtr<IStream> stream;
    if (FAILED(::SHCreateStreamOnFileEx(path, STGM_READ | STGM_SHARE_DENY_WRITE, FILE_ATTRIBUTE_NORMAL, FALSE, nullptr,
                                        stream.put()))) {
        return 0;
    }
    // A GIF is read whole, to be held to the bound from its blocks as one
    // in memory is; other pictures stream to GDI+.
    BYTE head[6] = {};
    ULONG got = 0;
    if (FAILED(stream->Read(head, sizeof(head), &got))) return 0;
    // A file shorter than the signature is no GIF here and goes on to GDI+.
    if (got == sizeof(head) && IsGif(head, sizeof(head))) {
        STATSTG stat = {};
        if (FAILED(stream->Stat(&stat, STATFLAG_NONAME)) || stat.cbSize.QuadPart > 0x7FFFFFFF) return 0;
        std::vector<BYTE> bytes(size_t(stat.cbSize.QuadPart));
        std::copy(head, head + sizeof(head), bytes.begin());
        ULONG rest = 0;
        if (FAILED(stream->Read(bytes.data() + sizeof(head), ULONG(bytes.size() - sizeof(head)), &rest))) return 0;
        // A short read leaves zeros at the end of the buffer; they are cut off so that they are
        // not decoded as data.
        bytes.resize(sizeof(head) + rest);
        return LoadFromMemory(bytes.data(), bytes.size());
    }
    // The signature check moved the stream, and GDI+ must see the picture from its first byte.
    const LARGE_INTEGER start = {};
    if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr))) return 0;
    return LoadFromStream(stream.get());
}

}  // namespace SOUI
