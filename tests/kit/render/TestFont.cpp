/*
 * Assembles a complete TrueType font in memory, table by table, and returns its bytes. Every table
 * is written through a big-endian writer and stored in a map under its tag. The map is then walked
 * twice, first for the directory and then for the table bodies, so the offsets worked out in the
 * first walk hold only while the second pads the same way. Glyph count and glyph order must agree
 * across the outline, location, metrics and character tables. The whole-file checksum goes in last
 * because it covers all the other bytes.
 */
#include "tests/kit/render/TestFont.h"

#include <array>
#include <map>

namespace kittest {
namespace {

class Be {
public:
    void u8(uint8_t v) { b.push_back(v); }
    void u16(uint16_t v)
    {
        u8(uint8_t(v >> 8));
        u8(uint8_t(v));
    }
    // The cast keeps the two's complement bits, so -200 goes out as FF 38.
    void i16(int16_t v) { u16(uint16_t(v)); }
    void u32(uint32_t v)
    {
        u16(uint16_t(v >> 16));
        u16(uint16_t(v));
    }
    void zeros(size_t n) { b.insert(b.end(), n, 0); }
    void pad4()
    {
        while (b.size() % 4) u8(0);
    }
    std::vector<uint8_t> b;
};

uint32_t Checksum(const std::vector<uint8_t>& d)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < d.size(); i += 4) {
        uint32_t v = 0;
        // Bytes past the end count as zeros, so a table sums the same with or without its padding.
        for (size_t k = 0; k < 4; ++k) v = (v << 8) | (i + k < d.size() ? d[i + k] : 0);
        sum += v;
    }
    return sum;
}

struct Box {
    int16_t x0, y0, x1, y1;
};

void BoxGlyph(Be& g, Box r)
{
    g.i16(1);  // one contour
    g.i16(r.x0);
    g.i16(r.y0);
    g.i16(r.x1);
    g.i16(r.y1);
    g.u16(3);                                // last point index
    g.u16(0);                                // no instructions
    for (int i = 0; i < 4; ++i) g.u8(0x01);  // on-curve, 16-bit deltas
    // Clockwise: up the left edge, across the top, down the right edge.
    const int16_t xs[4] = {r.x0, r.x0, r.x1, r.x1};
    const int16_t ys[4] = {r.y0, r.y1, r.y1, r.y0};
    // Coordinates are stored as steps from the previous point, the first from 0,0: a box with x
    // 50..200 gives the x steps 50, 0, 150, 0.
    int16_t px = 0, py = 0;
    for (int16_t x : xs) {
        g.i16(int16_t(x - px));
        px = x;
    }
    for (int16_t y : ys) {
        g.i16(int16_t(y - py));
        py = y;
    }
}

}  // namespace

std::vector<uint8_t> BuildTestFont(const std::wstring& family)
{
    constexpr uint16_t kGlyphs = 5;  // .notdef, space, dot, box, half box
    std::map<std::string, std::vector<uint8_t>> t;

    Be glyf;
    // Glyph g occupies the bytes from loca[g] up to loca[g + 1], hence one entry more than there
    // are glyphs; equal neighbours mean an empty glyph.
    std::array<uint32_t, kGlyphs + 1> loca{};
    loca[0] = 0;
    loca[1] = 0;
    loca[2] = 0;  // .notdef and space have no outline
    BoxGlyph(glyf, {50, 0, 200, 150});
    // A box takes 34 bytes, padded here to 36, so the last three offsets become 36, 72 and 108.
    glyf.pad4();
    loca[3] = uint32_t(glyf.b.size());
    BoxGlyph(glyf, {0, -200, 1000, 800});
    glyf.pad4();
    loca[4] = uint32_t(glyf.b.size());
    BoxGlyph(glyf, {0, -200, 500, 800});
    glyf.pad4();
    loca[5] = uint32_t(glyf.b.size());
    t["glyf"] = glyf.b;

    Be lo;
    for (uint32_t v : loca) lo.u32(v);
    t["loca"] = lo.b;

    Be head;
    head.u32(0x00010000);
    head.u32(0x00010000);
    head.u32(0);  // adjustment set last
    head.u32(0x5F0F3CF5);
    head.u16(0x000B);
    head.u16(1000);
    head.zeros(16);  // created, modified
    head.i16(0);
    head.i16(-200);
    head.i16(1000);
    head.i16(800);
    head.u16(0);
    head.u16(8);
    head.i16(2);
    // Selects 32-bit loca entries and must match the u32 writes above.
    head.i16(1);
    head.i16(0);
    t["head"] = head.b;

    Be hhea;
    hhea.u32(0x00010000);
    hhea.i16(800);
    hhea.i16(-200);
    hhea.i16(0);
    hhea.u16(1000);
    hhea.i16(0);
    hhea.i16(0);
    hhea.i16(1000);
    hhea.i16(1);
    hhea.i16(0);
    hhea.i16(0);
    hhea.zeros(8);
    hhea.i16(0);
    // One advance and bearing pair per glyph, so the loop below must write exactly this many.
    hhea.u16(kGlyphs);
    t["hhea"] = hhea.b;

    Be hmtx;
    const uint16_t adv[kGlyphs] = {500, 500, 250, 1000, 1000};
    for (uint16_t a : adv) {
        hmtx.u16(a);
        hmtx.i16(0);
    }
    t["hmtx"] = hmtx.b;

    Be maxp;
    maxp.u32(0x00010000);
    maxp.u16(kGlyphs);
    // Four points and one contour, the most that BoxGlyph writes.
    maxp.u16(4);
    maxp.u16(1);
    maxp.u16(0);
    maxp.u16(0);
    maxp.u16(2);
    maxp.zeros(18);
    t["maxp"] = maxp.b;

    Be os2;
    os2.u16(3);
    os2.i16(875);
    os2.u16(400);
    os2.u16(5);
    os2.u16(0);
    os2.i16(650);
    os2.i16(700);
    os2.i16(0);
    os2.i16(140);  // subscript
    os2.i16(650);
    os2.i16(700);
    os2.i16(0);
    os2.i16(480);  // superscript
    os2.i16(50);
    os2.i16(250);  // strikeout
    os2.i16(0);
    os2.zeros(10);  // class, panose
    os2.u32(1);
    os2.u32(0x10000000);
    os2.u32(0);
    os2.u32(0);  // Latin, private use
    os2.u8('K');
    os2.u8('I');
    os2.u8('T');
    os2.u8(' ');
    os2.u16(0x40);
    os2.u16(0x20);
    os2.u16(0xE101);
    os2.i16(800);
    os2.i16(-200);
    os2.i16(0);
    os2.u16(800);
    // Positive here, while the descents in hhea and in the field three lines up are negative.
    os2.u16(200);
    os2.u32(1);
    os2.u32(0);
    os2.i16(500);
    os2.i16(700);
    os2.u16(0);
    os2.u16(0x20);
    os2.u16(1);
    t["OS/2"] = os2.b;

    Be post;
    post.u32(0x00030000);
    post.u32(0);
    post.i16(-100);
    post.i16(50);
    post.zeros(20);
    t["post"] = post.b;

    // cmap: one Windows Unicode BMP subtable of format 4.
    struct Seg {
        uint16_t first, last, glyph;
    };
    // Segments must ascend by last code, and format 4 requires the closing 0xFFFF one.
    const Seg segs[] = {{0x20, 0x20, 1}, {0x2E, 0x2E, 2}, {0xE100, 0xE101, 3}, {0xFFFF, 0xFFFF, 0}};
    const uint16_t segCount = 4;
    Be sub;
    sub.u16(4);
    sub.u16(uint16_t(16 + segCount * 8));
    sub.u16(0);
    sub.u16(segCount * 2);
    sub.u16(8);
    sub.u16(2);
    sub.u16(0);  // search fields for 4 segments
    for (const Seg& s : segs) sub.u16(s.last);
    sub.u16(0);
    for (const Seg& s : segs) sub.u16(s.first);
    // The delta is added to the code modulo 65536: for 0xE100 it is 3 - 0xE100, so 0xE101 maps to
    // glyph 4. The closing segment uses 1, which wraps 0xFFFF to glyph 0.
    for (const Seg& s : segs) sub.u16(uint16_t(s.first == 0xFFFF ? 1 : s.glyph - s.first));
    for (int i = 0; i < segCount; ++i) sub.u16(0);
    Be cmap;
    cmap.u16(0);
    cmap.u16(1);
    cmap.u16(3);
    cmap.u16(1);
    cmap.u32(12);
    cmap.b.insert(cmap.b.end(), sub.b.begin(), sub.b.end());
    t["cmap"] = cmap.b;

    // name: family, subfamily, full name, PostScript name, in UTF-16BE.
    const std::wstring names[] = {family, L"Regular", family, family};
    const uint16_t ids[] = {1, 2, 4, 6};
    Be name, strings;
    name.u16(0);
    name.u16(4);
    name.u16(6 + 4 * 12);
    for (int i = 0; i < 4; ++i) {
        name.u16(3);
        name.u16(1);
        name.u16(0x409);
        name.u16(ids[i]);
        name.u16(uint16_t(names[i].size() * 2));
        // Taken before the string is appended, so it is where this string starts in the storage
        // area.
        name.u16(uint16_t(strings.b.size()));
        for (wchar_t c : names[i]) strings.u16(uint16_t(c));
    }
    name.b.insert(name.b.end(), strings.b.begin(), strings.b.end());
    t["name"] = name.b;

    // The table directory, tags in ascending order (std::map sorts them so).
    const uint16_t n = uint16_t(t.size());
    Be font;
    font.u32(0x00010000);
    font.u16(n);
    uint16_t pow2 = 1, log2 = 0;
    // Finds the largest power of two not above n: the ten tables give 8 and 3, so the search
    // fields are 128, 3 and 32.
    while (pow2 * 2 <= n) {
        pow2 *= 2;
        ++log2;
    }
    font.u16(uint16_t(pow2 * 16));
    font.u16(log2);
    font.u16(uint16_t(n * 16 - pow2 * 16));
    uint32_t offset = 12 + 16u * n;
    size_t headOffset = 0;
    for (auto& [tag, data] : t) {
        for (char c : tag) font.u8(uint8_t(c));
        font.u32(Checksum(data));
        font.u32(offset);
        font.u32(uint32_t(data.size()));
        if (tag == "head") headOffset = offset;
        offset += uint32_t((data.size() + 3) & ~size_t(3));
    }
    for (auto& [tag, data] : t) {
        font.b.insert(font.b.end(), data.begin(), data.end());
        // The directory's length is a multiple of 4, so padding the whole font rounds each table
        // just as the offset sum above did.
        font.pad4();
    }
    // Must be taken while the adjustment field is still zero; adding it then brings the file's sum
    // to 0xB1B0AFBA.
    const uint32_t adjust = 0xB1B0AFBA - Checksum(font.b);
    for (int k = 0; k < 4; ++k) font.b[headOffset + 8 + k] = uint8_t(adjust >> (24 - 8 * k));
    return font.b;
}

}  // namespace kittest
