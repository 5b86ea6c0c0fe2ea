// GIF pictures as a download or a skin may bring them, decoded by the kit's
// own GIF path: well-made animations (whole and partial frames, interlaced
// rows, local palettes, a growing code table) and the same damaged in
// bytes. Decoding either declines or gives every frame whole; it never
// reads past the input. The blocks read without decoding (what the bound
// is judged on) agree with what decodes, and a decode of the first frame
// alone gives that frame.
#include <windows.h>

#include "kit/render/SGifDecoder.h"
#include "tests/robustness/Robustness.h"

#include <string>
#include <vector>

namespace {

using robust::Rng;

void Put16(std::string& out, int v)
{
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}

// LZW codes of `indices` at a fixed width: literals only, with a clear code
// often enough that the table never widens the codes; sometimes codes of
// the table too (repeats of the previous pair), which make it grow.
std::string Lzw(Rng& rng, const std::vector<uint8_t>& indices, int minCodeSize)
{
    const int clear = 1 << minCodeSize;
    std::vector<int> codes;
    const bool grow = rng.Percent(40);
    int since = 0;
    for (size_t i = 0; i < indices.size(); ++i) {
        if (since == 0 || (!grow && since >= clear - 3)) {
            codes.push_back(clear);
            since = 0;
        }
        codes.push_back(indices[i]);
        ++since;
    }
    codes.push_back(clear + 1);
    std::string data;
    uint32_t bits = 0;
    int count = 0, width = minCodeSize + 1, next = clear + 2;
    bool first = true;
    for (int code : codes) {
        bits |= uint32_t(code) << count;
        count += width;
        while (count >= 8) {
            data += char(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
        if (code == clear) {
            width = minCodeSize + 1;
            next = clear + 2;
            first = true;
        } else if (code != clear + 1) {
            if (!first && next < 4096 && ++next == (1 << width) && width < 12) ++width;
            first = false;
        }
    }
    if (count) data += char(bits & 0xFF);
    std::string blocks;
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t n = std::min<size_t>(255, data.size() - at);
        blocks += char(n);
        blocks += data.substr(at, n);
    }
    return blocks + '\0';
}

std::string WellMade(Rng& rng)
{
    const int w = 1 + int(rng.Size(40)), h = 1 + int(rng.Size(40));
    const int depth = 1 + int(rng.Below(8)), colours = 2 << (depth - 1);
    std::string gif = rng.Percent(20) ? "GIF87a" : "GIF89a";
    Put16(gif, w);
    Put16(gif, h);
    gif += char(0x80 | (depth - 1));
    gif += '\0';
    gif += '\0';
    gif += rng.Bytes(size_t(colours) * 3);
    for (size_t frames = 1 + rng.Size(5); frames > 0; --frames) {
        const bool first = gif.size() < size_t(13 + colours * 3 + 1);
        const int fw = first || rng.Percent(50) ? w : 1 + int(rng.Below(uint32_t(w)));
        const int fh = first || rng.Percent(50) ? h : 1 + int(rng.Below(uint32_t(h)));
        const int left = int(rng.Below(uint32_t(w - fw + 1))), top = int(rng.Below(uint32_t(h - fh + 1)));
        const int disposal = int(rng.Below(3)), transparent = rng.Percent(50) ? 0 : -1;
        gif += "\x21\xF9\x04";
        gif += char(disposal << 2 | (transparent >= 0 ? 1 : 0));
        Put16(gif, int(rng.Below(20)));
        gif += char(transparent >= 0 ? transparent : 0);
        gif += '\0';
        if (rng.Percent(20)) gif += std::string("\x21\xFE\x03") + "abc" + '\0';  // a comment
        gif += '\x2C';
        Put16(gif, left);
        Put16(gif, top);
        Put16(gif, fw);
        Put16(gif, fh);
        const bool local = rng.Percent(20);
        gif += char((local ? 0x80 | (depth - 1) : 0) | (rng.Percent(20) ? 0x40 : 0));
        if (local) gif += rng.Bytes(size_t(colours) * 3);
        const int minCodeSize = std::max(2, depth);
        gif += char(minCodeSize);
        std::vector<uint8_t> indices(size_t(fw) * fh);
        for (uint8_t& i : indices) i = uint8_t(rng.Below(uint32_t(colours)));
        gif += Lzw(rng, indices, minCodeSize);
    }
    return gif + '\x3B';
}

std::string Check(const std::string& input)
{
    SOUI::SGifLayout layout;
    const bool scanned = SOUI::ScanGif(input.data(), input.size(), &layout);
    SOUI::CSize size;
    std::vector<SOUI::SGifFrame> frames;
    if (!SOUI::DecodeGif(input.data(), input.size(), &size, &frames)) return {};
    if (size.cx <= 0 || size.cy <= 0 || frames.empty()) return "taken without a picture";
    for (const SOUI::SGifFrame& f : frames)
        if (f.pixels.size() != size_t(size.cx) * size_t(size.cy)) return "a frame of another size than the picture";
    if (!scanned || layout.screen != size || layout.extent != size || layout.frames != frames.size())
        return "the blocks read otherwise than the picture decodes";
    if (!SOUI::GifWithinBound(layout, SOUI::kAllGifFrames)) return "decoded over the bound";
    SOUI::CSize firstSize;
    std::vector<SOUI::SGifFrame> first;
    if (!SOUI::DecodeGif(input.data(), input.size(), &firstSize, &first, 1) || first.size() != 1 || firstSize != size ||
        first[0].pixels != frames[0].pixels)
        return "the first frame alone decodes otherwise";
    return {};
}

}  // namespace

ROBUSTNESS_FAMILY(GifDecoder)
{
    robust::Family f;
    f.name = "GIF decoder";
    f.seed = 0x61F0DEC0DE;
    f.count = 3000;
    f.generate = [](Rng& rng) {
        const std::string gif = WellMade(rng);
        return rng.Percent(20) ? gif : robust::Mutate(rng, gif, 1 + int(rng.Below(6)));
    };
    f.check = Check;
    f.fixed = {std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x2c\x00\x00\x00\x00\x01\x00"
                           "\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
                           35),
               "GIF89a", std::string("GIF89a\xff\xff\xff\xff\x80\x00\x00", 13)};
    return f;
}
