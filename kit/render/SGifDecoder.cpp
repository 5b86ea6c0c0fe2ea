/*
 * Reads GIF blocks through a bounds-checked cursor, either to measure the picture (ScanGif) or to
 * compose its frames (DecodeGif). Decoding unpacks a frame's LZW indices, looks them up in its own
 * or the global palette and draws them on a canvas kept from frame to frame; a copy of the canvas
 * becomes the output. ScanGif keeps what it saw before any damage past the screen descriptor,
 * while DecodeGif fails as a whole on damage it reaches. The bound checks are arithmetic alone, so
 * a caller can scan, check and only then decode.
 */
#include "kit/render/SGifDecoder.h"

#include <algorithm>
#include <cstring>

namespace SOUI {
namespace {

// The largest picture, and the most pixels of all its frames, that the kit
// decodes on either path.
constexpr uint64_t kMaxPixels = uint64_t(4096) * 4096;
constexpr uint64_t kMaxFramePixels = uint64_t(64) << 20;

// A cursor over borrowed memory. Bytes hands out pointers into that memory, so a palette read with
// it lives only as long as the caller's data.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Byte(uint8_t* out)
    {
        if (m_at >= m_size) return false;
        *out = m_data[m_at++];
        return true;
    }
    bool Word(uint16_t* out)
    {
        if (m_at > m_size || m_size - m_at < 2) return false;
        *out = uint16_t(m_data[m_at] | m_data[m_at + 1] << 8);
        m_at += 2;
        return true;
    }
    bool Bytes(size_t n, const uint8_t** out)
    {
        // Compares with the bytes left, as m_at + n could wrap around for a large n.
        if (m_at > m_size || m_size - m_at < n) return false;
        *out = m_data + m_at;
        m_at += n;
        return true;
    }
    // A chain of data sub-blocks up to its empty one; appended to `out`
    // when given.
    bool SubBlocks(std::vector<uint8_t>* out)
    {
        for (;;) {
            uint8_t n = 0;
            const uint8_t* block = nullptr;
            if (!Byte(&n)) return false;
            if (n == 0) return true;
            if (!Bytes(n, &block)) return false;
            if (out) out->insert(out->end(), block, block + n);
        }
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// The frame's colour indices from its LZW stream; false for a damaged or
// short stream.
bool Unpack(const std::vector<uint8_t>& stream, int minCodeSize, size_t pixels, std::vector<uint8_t>* out)
{
    if (minCodeSize < 2 || minCodeSize > 8) return false;
    // With minCodeSize 2, codes 0 to 3 are colours, 4 clears the table, 5 ends the stream, and new
    // entries start at 6 with codes 3 bits wide.
    const int clear = 1 << minCodeSize, end = clear + 1;
    // A table entry is a shorter string's code plus one last colour. The prefix is a lower code
    // than the entry's own, so the walk back through a string ends and fits the stack. Entries
    // from `next` up may be left from earlier calls and must not be read.
    static thread_local uint16_t prefix[4096];
    static thread_local uint8_t suffix[4096];
    static thread_local uint8_t stack[4097];
    for (int i = 0; i < clear; ++i) suffix[i] = uint8_t(i);
    int width = minCodeSize + 1, next = clear + 2, previous = -1;
    uint8_t first = 0;
    uint32_t bits = 0;
    int count = 0;
    size_t at = 0;
    out->clear();
    out->reserve(pixels);
    while (out->size() < pixels) {
        // Codes are packed from the lowest bit up and may span bytes. At most 11 bits are waiting
        // when a byte is added, so 32 bits are enough.
        while (count < width) {
            if (at >= stream.size()) return false;
            bits |= uint32_t(stream[at++]) << count;
            count += 8;
        }
        int code = int(bits & ((1u << width) - 1));
        bits >>= width;
        count -= width;
        if (code == clear) {
            width = minCodeSize + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        // The end code before the last pixel means a short frame. Once all pixels are out, the
        // rest of the stream is not looked at.
        if (code == end) return false;
        // The first code after a clear has no string before it to extend, so it must be a plain
        // colour and adds no table entry.
        if (previous < 0) {
            if (code >= clear) return false;
            first = uint8_t(code);
            out->push_back(first);
            previous = code;
            continue;
        }
        const int incoming = code;
        int depth = 0;
        if (code > next || (code == next && next >= 4096)) return false;
        // The code may name the entry about to be added: the previous string followed by its own
        // first colour. After colour 1 with next at 6, code 6 gives 1 1.
        if (code == next) {
            stack[depth++] = first;
            code = previous;
        }
        // The walk yields the string's last colour first; the stack turns it round.
        while (code > end) {
            stack[depth++] = suffix[code];
            code = prefix[code];
        }
        first = uint8_t(code);
        stack[depth++] = first;
        while (depth > 0 && out->size() < pixels) out->push_back(stack[--depth]);
        // A full table stops growing and stays at 12-bit codes until a clear. Before that the
        // width grows as `next` reaches a power of two: adding entry 7 makes it 8, and the next
        // code is read with 4 bits.
        if (next < 4096) {
            prefix[next] = uint16_t(previous);
            suffix[next] = first;
            ++next;
            if (next == (1 << width) && width < 12) ++width;
        }
        previous = incoming;
    }
    return true;
}

// The logical screen descriptor that follows the signature.
struct Screen {
    uint16_t width = 0, height = 0;
    uint8_t flags = 0, background = 0, aspect = 0;
};

bool ReadScreen(Reader& in, Screen* screen)
{
    return in.Word(&screen->width) && in.Word(&screen->height) && in.Byte(&screen->flags) &&
        in.Byte(&screen->background) && in.Byte(&screen->aspect);
}

}  // namespace

bool IsGif(const void* data, size_t size)
{
    return data && size >= 6 && (memcmp(data, "GIF87a", 6) == 0 || memcmp(data, "GIF89a", 6) == 0);
}

// Returns true once the screen descriptor is read, however the walk ends after that. A 50 x 50
// frame at (80, 0) on a 100 x 100 screen gives an extent of 130 x 100.
bool ScanGif(const void* data, size_t size, SGifLayout* layout)
{
    *layout = SGifLayout();
    if (!IsGif(data, size)) return false;
    Reader in(static_cast<const uint8_t*>(data) + 6, size - 6);
    Screen screen;
    if (!ReadScreen(in, &screen)) return false;
    layout->screen = layout->extent = CSize(screen.width, screen.height);
    const uint8_t* palette = nullptr;
    // The low three bits give the palette size: 7 means 2 << 7 = 256 colours of 3 bytes. Here the
    // palette is only stepped over.
    if ((screen.flags & 0x80) && !in.Bytes(size_t(2 << (screen.flags & 7)) * 3, &palette)) return true;
    for (;;) {
        uint8_t kind = 0, label = 0;
        if (!in.Byte(&kind) || kind == 0x3B) return true;
        if (kind == 0x21) {
            if (!in.Byte(&label) || !in.SubBlocks(nullptr)) return true;
            continue;
        }
        if (kind != 0x2C) return true;
        uint16_t left = 0, top = 0, w = 0, h = 0;
        uint8_t packed = 0, minCodeSize = 0;
        if (!in.Word(&left) || !in.Word(&top) || !in.Word(&w) || !in.Word(&h) || !in.Byte(&packed)) return true;
        ++layout->frames;
        layout->extent.cx = std::max<LONG>(layout->extent.cx, LONG(left) + w);
        layout->extent.cy = std::max<LONG>(layout->extent.cy, LONG(top) + h);
        if ((packed & 0x80) && !in.Bytes(size_t(2 << (packed & 7)) * 3, &palette)) return true;
        if (!in.Byte(&minCodeSize) || !in.SubBlocks(nullptr)) return true;
    }
}

bool FramesWithinBound(CSize size, size_t frames)
{
    if (size.cx < 0 || size.cy < 0) return false;
    const uint64_t pixels = uint64_t(size.cx) * uint64_t(size.cy);
    // Dividing keeps a huge frame count from overflowing the product. At 1000 x 1000 pixels the
    // limit is 67 frames.
    return pixels == 0 || frames <= kMaxFramePixels / pixels;
}

bool GifWithinBound(const SGifLayout& layout, size_t maxFrames)
{
    // kAllGifFrames is 0 and must be told apart first; std::min would turn it into no frames,
    // which passes any bound.
    const size_t frames = maxFrames == kAllGifFrames ? layout.frames : std::min(layout.frames, maxFrames);
    const CSize& e = layout.extent;
    // The picture limit is held against the extent, the frame total against the screen, since each
    // composed frame has the screen's size.
    return e.cx >= 0 && e.cy >= 0 && uint64_t(e.cx) * uint64_t(e.cy) <= kMaxPixels &&
        FramesWithinBound(layout.screen, frames);
}

// `imageSize` and `frames` are written only on success, so after a failure the caller can give the
// same data to another decoder.
bool DecodeGif(const void* data, size_t size, CSize* imageSize, std::vector<SGifFrame>* frames, size_t maxFrames)
{
    if (!IsGif(data, size)) return false;
    Reader in(static_cast<const uint8_t*>(data) + 6, size - 6);
    Screen screen;
    if (!ReadScreen(in, &screen)) return false;
    const uint16_t width = screen.width, height = screen.height;
    const uint8_t flags = screen.flags, background = screen.background;
    if (width == 0 || height == 0 || uint64_t(width) * height > kMaxPixels) return false;
    const uint8_t* globalPalette = nullptr;
    int globalColours = 0;
    if (flags & 0x80) {
        globalColours = 2 << (flags & 7);
        if (!in.Bytes(size_t(globalColours) * 3, &globalPalette)) return false;
    }

    const size_t canvasPixels = size_t(width) * height;
    std::vector<uint32_t> canvas(canvasPixels, 0);
    std::vector<SGifFrame> out;
    // What the previous frame asks to be done with its rectangle.
    int previousDisposal = 0;
    RECT previousRect = {};
    // The graphic control of the next frame.
    int disposal = 0, delayCs = 0, transparent = -1;
    std::vector<uint8_t> stream, indices;
    for (;;) {
        // Tested before the next block is read, so a limited decode needs no trailer; without a
        // limit only the trailer ends the loop well.
        if (maxFrames != kAllGifFrames && out.size() >= maxFrames) break;
        uint8_t kind = 0;
        if (!in.Byte(&kind)) return false;
        if (kind == 0x3B) break;
        if (kind == 0x21) {
            uint8_t label = 0;
            if (!in.Byte(&label)) return false;
            if (label == 0xF9) {
                uint8_t length = 0, packed = 0, index = 0, terminator = 0;
                uint16_t delay = 0;
                if (!in.Byte(&length) || length != 4 || !in.Byte(&packed) || !in.Word(&delay) || !in.Byte(&index) ||
                    !in.Byte(&terminator) || terminator != 0)
                    return false;
                // A packed byte of 0x09 gives disposal 2 and, by its lowest bit, a transparent
                // index.
                disposal = (packed >> 2) & 7;
                delayCs = delay;
                transparent = (packed & 1) ? index : -1;
            } else if (!in.SubBlocks(nullptr)) {
                return false;
            }
            continue;
        }
        if (kind != 0x2C) return false;

        uint16_t left = 0, top = 0, w = 0, h = 0;
        uint8_t packed = 0, minCodeSize = 0;
        if (!in.Word(&left) || !in.Word(&top) || !in.Word(&w) || !in.Word(&h) || !in.Byte(&packed)) return false;
        if (w == 0 || h == 0 || left + w > width || top + h > height) return false;
        const bool whole = left == 0 && top == 0 && w == width && h == height;
        if (out.empty() && !whole) return false;
        const uint8_t* palette = globalPalette;
        int colours = globalColours;
        if (packed & 0x80) {
            colours = 2 << (packed & 7);
            if (!in.Bytes(size_t(colours) * 3, &palette)) return false;
        }
        if (!palette || disposal == 3) return false;
        // Restoring to the background is taken as clearing to transparency,
        // which holds only where the background colour is the transparent one.
        if (disposal == 2 && transparent != background) return false;
        // Counts the frame about to be added, before its indices are unpacked and the canvas is
        // copied.
        if ((out.size() + 1) * canvasPixels > kMaxFramePixels) return false;
        stream.clear();
        if (!in.Byte(&minCodeSize) || !in.SubBlocks(&stream)) return false;
        if (!Unpack(stream, minCodeSize, size_t(w) * h, &indices)) return false;

        // The previous frame's rectangle is cleared only now that another frame follows; its own
        // output had to show it.
        if (previousDisposal == 2) {
            for (LONG y = previousRect.top; y < previousRect.bottom; ++y)
                std::fill_n(canvas.begin() + y * width + previousRect.left, previousRect.right - previousRect.left, 0u);
        }
        // Interlaced rows come in four passes: every 8th from 0, every 8th
        // from 4, every 4th from 2, every 2nd from 1.
        static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        const bool interlaced = (packed & 0x40) != 0;
        int pass = 0, row = 0;
        for (int i = 0; i < h; ++i) {
            int y = i;
            if (interlaced) {
                // A loop, since a low frame can skip a whole pass: with h = 3 the rows come as 0,
                // 2, 1, and the pass that starts at row 4 has none.
                while (row >= h && pass < 3) {
                    ++pass;
                    row = kStart[pass];
                }
                y = row;
                row += kStep[pass];
            }
            const uint8_t* src = indices.data() + size_t(i) * w;
            uint32_t* dst = canvas.data() + size_t(top + y) * width + left;
            for (int x = 0; x < w; ++x) {
                const int index = src[x];
                // A transparent pixel keeps what earlier frames drew. The test comes before the
                // palette check, so the transparent index may lie outside the palette.
                if (index == transparent) continue;
                if (index >= colours) return false;
                const uint8_t* c = palette + index * 3;
                dst[x] = 0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
            }
        }
        SGifFrame frame;
        frame.pixels = canvas;
        frame.delayMs = delayCs * 10;
        out.push_back(std::move(frame));
        // The disposal is kept for the next round before the reset below; a graphic control
        // applies to one frame only.
        previousDisposal = disposal;
        previousRect = RECT{left, top, LONG(left + w), LONG(top + h)};
        disposal = 0;
        delayCs = 0;
        transparent = -1;
    }
    if (out.empty()) return false;
    if (out.size() == 1) out[0].delayMs = 0;
    *imageSize = CSize(width, height);
    *frames = std::move(out);
    return true;
}

}  // namespace SOUI
