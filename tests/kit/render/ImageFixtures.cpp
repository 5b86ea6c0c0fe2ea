/*
 * Builds PNG and GIF files in memory as input for image decoding tests. A PNG is a run of
 * unfiltered rows packed by zlib and wrapped in checksummed chunks; a GIF is a header with its
 * palette, then for each frame a control block, a rectangle and LZW data cut into sub-blocks. The
 * LZW data comes from LzwWriter, which searches a table and takes arbitrary indices, or from
 * FlatLzw, which works out the codes of a one-colour frame by arithmetic. Both must widen their
 * codes exactly when a decoder does, or the rest of the stream is misread. Callers must pass
 * palette indices from 0 to 3.
 */
#include "tests/kit/render/ImageFixtures.h"

#include <zlib.h>

#include <algorithm>
#include <map>
#include <string>

namespace kittest {
namespace {

// Big-endian, as PNG stores its integers. The counter is signed so that it can drop below 0 and
// end the loop.
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

// The length counts the data alone, while the checksum covers the type and the data; that is why
// both are first joined in `body`. `type` must have at least four characters.
void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    Put32(out, uint32_t(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    Put32(out, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

// GIF's variable-width LZW, least significant bit first.
class LzwWriter {
public:
    // Good for one image: Reset renews the table but leaves the pending bits and the output alone,
    // since it also runs in the middle of a stream.
    explicit LzwWriter(int minCodeSize) : min_(minCodeSize) {}

    // Greedy matching: `current` grows while the table knows it, then its code goes out and the
    // longer string gets the next code. For the indices 1, 1, 1 with a minimum size of 2 the codes
    // are 4 (clear), 1, 6 and 5 (end), and at three bits each they pack into the bytes 0x8C 0x0B.
    // An index of 1 << min_ or more has no table entry, so dict_.at throws.
    std::vector<uint8_t> Encode(const std::vector<uint8_t>& indices)
    {
        const int clear = 1 << min_, end = clear + 1;
        Reset();
        Emit(clear);
        std::string current;
        for (uint8_t index : indices) {
            std::string next = current + char(index);
            if (current.empty() || dict_.count(next)) {
                current = next;
                continue;
            }
            Emit(dict_.at(current));
            if (nextCode_ < 4096) {
                dict_[next] = nextCode_++;
                // The test is > and not >= because this table is one entry ahead of the decoder's,
                // which can add nothing on the first code after a clear. Here code 8 is added
                // after the third code, making nextCode_ 9; the decoder has just filled 7 and
                // reads four bits from now on.
                if (nextCode_ > (1 << width_) && width_ < 12) ++width_;
            } else {
                // The clear code must go out before Reset, because the decoder still reads it at
                // the old width of 12 bits.
                Emit(clear);
                Reset();
            }
            current = std::string(1, char(index));
        }
        if (!current.empty()) Emit(dict_.at(current));
        Emit(end);
        if (bits_) out_.push_back(uint8_t(acc_));
        return out_;
    }

private:
    void Reset()
    {
        dict_.clear();
        for (int i = 0; i < (1 << min_); ++i) dict_[std::string(1, char(i))] = i;
        // The two codes after the single indices are taken by clear and end, so with a minimum
        // size of 2 the first free code is 6.
        nextCode_ = (1 << min_) + 2;
        width_ = min_ + 1;
    }
    // New bits go above the pending ones and whole bytes leave from the bottom. At most 7 bits
    // wait between calls, so with a 12-bit code the accumulator holds no more than 19 of its 32
    // bits.
    void Emit(int code)
    {
        acc_ |= uint32_t(code) << bits_;
        bits_ += width_;
        while (bits_ >= 8) {
            out_.push_back(uint8_t(acc_));
            acc_ >>= 8;
            bits_ -= 8;
        }
    }

    int min_;
    std::map<std::string, int> dict_;
    int nextCode_ = 0, width_ = 0;
    uint32_t acc_ = 0;
    int bits_ = 0;
    std::vector<uint8_t> out_;
};

void Put16le(std::vector<uint8_t>& out, int v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// The header and a global palette of 4 colours (background index 0).
std::vector<uint8_t> GifHeader(int width, int height, const std::vector<Rgba>& palette)
{
    std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
    Put16le(gif, width);
    Put16le(gif, height);
    // The low three bits of 0xF1 give the palette size as 2^(1+1) = 4 entries, so exactly four
    // colours must follow. A shorter palette is filled up with black and entries past the fourth
    // are dropped.
    gif.insert(gif.end(), {0xF1, 0, 0});
    for (int i = 0; i < 4; ++i) {
        Rgba c = i < int(palette.size()) ? palette[i] : Rgba{0, 0, 0, 255};
        gif.insert(gif.end(), {c.r, c.g, c.b});
    }
    return gif;
}

// A sub-block's length is one byte, so 600 bytes become blocks of 255, 255 and 90. The closing
// zero length ends the list, and is all that is written for empty data.
void PutSubBlocks(std::vector<uint8_t>& gif, const std::vector<uint8_t>& data)
{
    for (size_t i = 0; i < data.size(); i += 255) {
        size_t n = std::min<size_t>(255, data.size() - i);
        gif.push_back(uint8_t(n));
        gif.insert(gif.end(), data.begin() + i, data.begin() + i + n);
    }
    gif.push_back(0x00);
}

// `pixels` of one index with a minimum code size of 2: after a clear code
// the index itself, then the codes of the table in turn, each one pixel
// longer than the one before (the decoder makes each from the previous
// code and its first pixel), and a clear code when the table is full.
std::vector<uint8_t> FlatLzw(size_t pixels, uint8_t index)
{
    constexpr int kClear = 4, kEnd = 5, kFirst = 6;
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int bits = 0, width = 3;
    auto emit = [&](int code) {
        acc |= uint32_t(code) << bits;
        bits += width;
        while (bits >= 8) {
            out.push_back(uint8_t(acc));
            acc >>= 8;
            bits -= 8;
        }
    };
    while (pixels > 0) {
        emit(kClear);
        // Set after the clear code, which on a second round is still read at the 12 bits of the
        // full table.
        width = 3;
        emit(index);
        --pixels;
        int next = kFirst;
        // Code 6 stands for 2 pixels, 7 for 3 and so on, so a run of n has code 6 + n - 2. Eight
        // pixels of index 1 give 1, 6, 7 and then 6 again for the 2 left over; a single leftover
        // pixel is the index itself. One full table reaches code 4095 and covers 8,370,186 pixels.
        for (size_t run = 2; pixels > 0 && next < 4096; ++run) {
            const size_t take = std::min(run, pixels);
            emit(take == 1 ? index : kFirst + int(take) - 2);
            pixels -= take;
            // `next` counts the decoder's entries, with none for the first code after a clear, so
            // here the width grows on equality, unlike in LzwWriter.
            if (++next == (1 << width) && width < 12) ++width;
        }
    }
    emit(kEnd);
    if (bits) out.push_back(uint8_t(acc));
    return out;
}

}  // namespace

// `pixels` must hold at least width * height entries. Each row starts with its own filter byte,
// which makes an RGB row 1 + 3 * width bytes long.
std::vector<uint8_t> EncodePng(int width, int height, const std::vector<Rgba>& pixels, bool withAlpha)
{
    std::vector<uint8_t> raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < width; ++x) {
            const Rgba& p = pixels[size_t(y) * width + x];
            raw.insert(raw.end(), {p.r, p.g, p.b});
            if (withAlpha) raw.push_back(p.a);
        }
    }
    // The size goes in as the room available and comes back as the bytes used; without the resize
    // below, the unused tail would end up in the IDAT chunk.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    compress(packed.data(), &packedSize, raw.data(), uLong(raw.size()));
    packed.resize(packedSize);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    Put32(ihdr, uint32_t(width));
    Put32(ihdr, uint32_t(height));
    ihdr.insert(ihdr.end(), {8, uint8_t(withAlpha ? 6 : 2), 0, 0, 0});  // 8-bit RGBA or RGB
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", {});
    return png;
}

std::vector<uint8_t> EncodeGif(int width, int height, const std::vector<Rgba>& palette,
                               const std::vector<GifFrame>& frames)
{
    std::vector<uint8_t> gif = GifHeader(width, height, palette);
    // Loop forever.
    gif.insert(gif.end(),
               {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 0x03, 0x01, 0x00, 0x00, 0x00});
    for (const GifFrame& f : frames) {
        // The width alone decides: when it is 0 the frame's height is ignored as well, though left
        // and top are still written.
        const int w = f.width ? f.width : width, h = f.width ? f.height : height;
        // The control block applies to the image that follows it, so it must come first. Disposal
        // sits above the transparency bit: disposal 2 with a transparent index gives 2 << 2 | 1 =
        // 9.
        gif.insert(gif.end(), {0x21, 0xF9, 0x04, uint8_t(f.disposal << 2 | (f.transparent >= 0 ? 1 : 0))});
        Put16le(gif, f.delayCs);
        gif.insert(gif.end(), {uint8_t(f.transparent >= 0 ? f.transparent : 0), 0x00});
        gif.push_back(0x2C);
        Put16le(gif, f.left);
        Put16le(gif, f.top);
        Put16le(gif, w);
        Put16le(gif, h);
        gif.push_back(f.interlaced ? 0x40 : 0x00);
        std::vector<uint8_t> rows = f.indices;
        // The rows are reordered into the passes that the interlace flag announces; ten rows are
        // stored as 0, 8, 4, 2, 6, 1, 3, 5, 7, 9. `indices` must cover the full w * h.
        if (f.interlaced) {
            rows.clear();
            for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
                for (int y = start; y < h; y += step)
                    rows.insert(rows.end(), f.indices.begin() + y * w, f.indices.begin() + (y + 1) * w);
        }
        gif.push_back(2);  // minimum code size
        PutSubBlocks(gif, LzwWriter(2).Encode(rows));
    }
    gif.push_back(0x3B);
    return gif;
}

std::vector<uint8_t> EncodeFlatGif(int width, int height, const std::vector<Rgba>& palette,
                                   const std::vector<FlatGifFrame>& frames)
{
    std::vector<uint8_t> gif = GifHeader(width, height, palette);
    for (const FlatGifFrame& f : frames) {
        const int w = f.width ? f.width : width, h = f.width ? f.height : height;
        // The low bit stays clear, so no index is transparent, and unlike EncodeGif no looping
        // extension is written.
        gif.insert(gif.end(), {0x21, 0xF9, 0x04, uint8_t(f.disposal << 2)});
        Put16le(gif, f.delayCs);
        gif.insert(gif.end(), {0x00, 0x00, 0x2C});
        Put16le(gif, f.left);
        Put16le(gif, f.top);
        Put16le(gif, w);
        Put16le(gif, h);
        gif.insert(gif.end(), {0x00, 2});
        // Multiplied as size_t because the largest GIF, 65535 x 65535, has more pixels than an int
        // can count. The minimum code size of 2 written just before must agree with the clear code
        // 4 in FlatLzw.
        PutSubBlocks(gif, FlatLzw(size_t(w) * size_t(h), f.index));
    }
    gif.push_back(0x3B);
    return gif;
}

}  // namespace kittest
